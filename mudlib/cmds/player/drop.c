// drop: puts down one thing, or everything, that you carry.

static string put_down(object me, object ob) {
    ob->move(environment(me));
    say(me->query_name() + " drops " + ob->short() + ".\n");
    return "You drop " + ob->short() + ".\n";
}

int main(string arg) {
    object me = this_player();
    object ob;
    if (!arg) {
        write("Drop what?\n");
        return 1;
    }
    if (arg == "all") {
        string text = "";
        foreach (object ob in all_inventory(me)) text += put_down(me, ob);
        write(text == "" ? "You carry nothing.\n" : text);
        return 1;
    }
    ob = present(arg, me);
    write(ob ? put_down(me, ob) : "You have no " + arg + ".\n");
    return 1;
}

string help() { return "drop <thing>, drop all: puts things down.\n"; }
