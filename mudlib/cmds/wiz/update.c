// update: reloads an object from its file, so that a changed room, item or
// command takes effect. Players in a reloaded room wait in the void and are
// put back; the room's own things are made anew by its reset.

int main(string arg) {
    object me = this_player();
    string file;
    object *waiting = ({ });
    object old, room;
    mixed err;
    if (!me->query_wizard()) return 0;
    if (arg) file = absolute_path(arg);
    else if (environment(me)) file = base_name(environment(me));
    else {
        write("Update what?\n");
        return 1;
    }
    if (file[<2..] == ".c") file = file[0..<3];
    if (file_size(file + ".c") < 0) {
        write("There is no file " + file + ".c.\n");
        return 1;
    }
    old = find_object(file);
    if (old) {
        foreach (object ob in all_inventory(old))
            if (base_name(ob) == PLAYER_OB) {
                ob->move_quietly(VOID_ROOM);
                waiting += ({ ob });
            }
        destruct(old);
    }
    err = catch(room = load_object(file));
    if (err) {
        write("Update of " + file + " failed: " + err);
        room = load_object(START_ROOM);
    } else {
        write("Updated " + file + ".\n");
    }
    foreach (object ob in waiting)
        if (ob) ob->move_quietly(room);
    return 1;
}

string help() {
    return "update <file>: reloads an object from its file (without a file: the room you are in).\n";
}
