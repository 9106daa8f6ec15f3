// The user of the editor benchmark: a wizard with one verb, "ed FILE", and
// "shutdown".

void logon() {
    enable_commands();
    enable_wizard();
    add_action("do_ed", "ed");
    add_action("do_shutdown", "shutdown");
    write("Welcome\n");
}

int do_ed(string file) {
    ed(file);
    return 1;
}

int do_shutdown() {
    shutdown(0);
    return 1;
}
