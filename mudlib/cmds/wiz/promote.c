// promote: makes a player who is logged in a wizard.

int main(string arg) {
    object me = this_player();
    // Bodies register their living name in lower case, so "Bob" finds bob; no argument gives 0 and
    // ends in the not-found message.
    object target = arg ? find_player(lower_case(arg)) : 0;
    if (!me->query_wizard()) return 0;
    if (!target) {
        write("There is no player called " + (arg ? capitalize(arg) : "that") + ".\n");
        return 1;
    }
    if (target->query_wizard()) {
        write(target->query_name() + " is a wizard already.\n");
        return 1;
    }
    // The body accepts this only from code under /cmds/wiz run by a wizard, and saves its file at
    // once.
    target->set_wizard();
    tell_object(target, me->query_name() + " has made you a wizard. 'help' lists your new commands.\n");
    write(target->query_name() + " is now a wizard.\n");
    return 1;
}

string help() { return "promote <player>: makes a player a wizard.\n"; }
