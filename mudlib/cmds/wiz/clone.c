// clone: makes a new copy of an object from its file; items go into your
// hands, anything else into the room.

int main(string arg) {
    object me = this_player();
    string file, where;
    object ob;
    mixed err;
    if (!me->query_wizard()) return 0;
    if (!arg) {
        write("Clone what?\n");
        return 1;
    }
    file = absolute_path(arg);
    if (file[<2..] == ".c") file = file[0..<3];
    if (file_size(file + ".c") < 0) {
        write("There is no file " + file + ".c.\n");
        return 1;
    }
    err = catch(ob = clone_object(file));
    if (err || !ob) {
        write("Cannot clone " + file + ": " + (err || "no object\n"));
        return 1;
    }
    ob->move(ob->query_get() ? me : environment(me));
    where = environment(ob) == me ? " into your hands" : environment(ob) ? " here" : "";
    write("Cloned " + file_name(ob) + where + ".\n");
    return 1;
}

string help() { return "clone <file>: makes a new object from a file, in your hands or in the room.\n"; }
