// drop: puts down things you carry: drop lamp, drop all, drop 2 lamps
// (matched by parse_command).

// Whether ob is still something to drop.
static int droppable(object ob) { return objectp(ob); }

int main(string arg) {
    object me = this_player();
    mixed *found;
    string text = "";
    if (!arg) {
        write("Drop what?\n");
        return 1;
    }
    if (!parse_command(arg, all_inventory(me), "%i", found)) {
        write(arg == "all" ? "You carry nothing.\n" : "You have no " + arg + ".\n");
        return 1;
    }
    foreach (object ob in chosen_items(found, (: droppable :))) {
        ob->move(environment(me));
        say(me->query_name() + " drops " + ob->short() + ".\n");
        text += "You drop " + ob->short() + ".\n";
    }
    write(text);
    return 1;
}

string help() { return "drop <thing>, drop all: puts things down, as in drop lamp or drop 2 lamps.\n"; }
