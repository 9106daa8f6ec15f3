// tell: speaks to one player anywhere in the world.

int main(string arg) {
    string who, text;
    object target;
    // The first %s stops at the first space and the second takes the rest: "bob hi there" gives
    // "bob" and "hi there".
    if (!arg || sscanf(arg, "%s %s", who, text) != 2) {
        write("Tell whom what?\n");
        return 1;
    }
    target = find_player(lower_case(who));
    if (!target) {
        write("There is no player called " + capitalize(who) + ".\n");
        return 1;
    }
    // A player whose connection is gone can still be found, so this is checked separately.
    if (!interactive(target)) {
        write(target->query_name() + " has lost the link and cannot hear you.\n");
        return 1;
    }
    tell_object(target, this_player()->query_name() + " tells you: " + text + "\n");
    write("You tell " + target->query_name() + ": " + text + "\n");
    return 1;
}

string help() { return "tell <player> <text>: says something to one player, wherever they are.\n"; }
