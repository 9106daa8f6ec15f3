// get: picks up one thing, or everything, from the room.

// Takes ob if it is an item; the answer for the player.
static string take(object me, object ob) {
    if (living(ob) || !ob->query_get()) return "You cannot take " + ob->short() + ".\n";
    ob->move(me);
    say(me->query_name() + " takes " + ob->short() + ".\n");
    return "You take " + ob->short() + ".\n";
}

int main(string arg) {
    object me = this_player();
    object ob;
    if (!arg) {
        write("Get what?\n");
        return 1;
    }
    if (arg == "all") {
        string text = "";
        foreach (object ob in all_inventory(environment(me)))
            if (!living(ob) && ob->query_get()) text += take(me, ob);
        write(text == "" ? "There is nothing here to take.\n" : text);
        return 1;
    }
    ob = present(arg, environment(me));
    write(ob ? take(me, ob) : "There is no " + arg + " here.\n");
    return 1;
}

string help() { return "get <thing>, get all: picks things up. 'take' does the same.\n"; }
