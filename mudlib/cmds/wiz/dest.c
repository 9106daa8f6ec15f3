// dest: destructs one object, named by a word (something you carry or that
// is in the room) or by its file name. Players are not destructed: they
// quit.

int main(string arg) {
    object me = this_player();
    object ob;
    string name, text;
    if (!me->query_wizard()) return 0;
    if (!arg) {
        write("Destruct what?\n");
        return 1;
    }
    ob = present(arg, me) || present(arg, environment(me)) || find_object(absolute_path(arg));
    if (!ob) {
        write("There is nothing called " + arg + ".\n");
        return 1;
    }
    if (base_name(ob) == PLAYER_OB) {
        write(ob->query_name() + " is a player; players leave with quit.\n");
        return 1;
    }
    name = file_name(ob);
    text = ob->short() ? ob->short() : name;
    destruct(ob);
    write("Destructed " + text + " (" + name + ").\n");
    return 1;
}

string help() { return "dest <thing or file>: destructs one object.\n"; }
