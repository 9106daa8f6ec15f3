// get: picks things up from the room: get lamp, get brass lamp, get all,
// get 2 lamps, get second lamp (matched by parse_command).

// Whether ob is a thing that can be taken.
static int takeable(object ob) { return objectp(ob) && !living(ob) && ob->query_get(); }

int main(string arg) {
    object me = this_player();
    mixed *found;
    object *items;
    string text = "";
    if (!arg) {
        write("Get what?\n");
        return 1;
    }
    if (parse_command(arg, all_inventory(environment(me)) - ({ me }), "%i", found))
        items = chosen_items(found, (: takeable :));
    if (!items) {
        write(arg == "all" ? "There is nothing here to take.\n" : "There is no " + arg + " here.\n");
        return 1;
    }
    if (!sizeof(items)) {
        write(arg == "all" ? "There is nothing here to take.\n" : "You cannot take that.\n");
        return 1;
    }
    foreach (object ob in items) {
        ob->move(me);
        say(me->query_name() + " takes " + ob->short() + ".\n");
        text += "You take " + ob->short() + ".\n";
    }
    write(text);
    return 1;
}

string help() {
    return "get <thing>: picks something up, as in get lamp, get brass lamp or get second lamp.\n"
           "get all: picks up everything that can be taken. 'take' does the same.\n";
}
