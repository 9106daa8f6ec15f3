// The user of the network benchmark: one verb, "echo", answered through
// the whole command path (the parser, a verb function, write and the
// prompt).

void logon() {
    enable_commands();
    add_action("do_echo", "echo");
    write("Welcome\n");
}

int do_echo(string text) {
    write(text + "\n");
    return 1;
}
