// look: the room around you, or one thing here or in your hands.

int main(string arg) {
    object me = this_player();
    object env = environment(me);
    string text, *exits;
    if (!env) {
        write("You are nowhere at all.\n");
        return 1;
    }
    if (arg) {
        object ob;
        // Strips a leading "at": "at lamp" becomes "lamp", and without a match arg stays as it
        // was.
        sscanf(arg, "at %s", arg);
        // Things carried take precedence over things in the room.
        ob = present(arg, me) || present(arg, env);
        if (!ob) write("You see no " + arg + " here.\n");
        else write(ob->long());
        return 1;
    }
    text = env->query_title() + "\n" + env->query_description();
    exits = env->query_exits();
    text += sizeof(exits) ? "Exits: " + implode(exits, ", ") + ".\n" : "There is no way out.\n";
    foreach (object ob in all_inventory(env)) {
        // The player is given no name and so is skipped, like any object whose short() returns 0.
        string name = ob == me ? 0 : (string)ob->short();
        if (!name) continue;
        text += living(ob) ? capitalize(name) + " is here.\n" : "There is " + name + " here.\n";
    }
    write(text);
    return 1;
}

string help() {
    return "look: describes the room you are in.\nlook <thing>, look at <thing>: describes one thing.\n";
}
