// The line editor commands of the network test user ("wiz on" in /obj/user
// makes the user a wizard). "ed [file]" edits with an exit function that
// reports, "edr" edits in restricted mode, "edw" with a write function that
// reports and refuses while "refusew" is on, "edq" with an exit function
// that destructs the user, "edwd" with a write function that does,
// "edagain" with a write function that starts another session; "inedit"
// shows in_edit().

int refuse_writes;

void editing_actions() {
    add_action("cmd_ed", "ed");
    add_action("cmd_edr", "edr");
    add_action("cmd_edw", "edw");
    add_action("cmd_edq", "edq");
    add_action("cmd_edwd", "edwd");
    add_action("cmd_edagain", "edagain");
    add_action("cmd_refusew", "refusew");
    add_action("cmd_inedit", "inedit");
}

void ed_exit() { write("exit, in_edit " + in_edit() + "\n"); }

int cmd_ed(string file) {
    if (file) ed(file, "ed_exit");
    else ed();
    return 1;
}
int cmd_edr(string file) {
    ed(file, "ed_exit", 1);
    return 1;
}

// It uses a regular expression of its own on the way.
int ed_write(string file, int flag) {
    write("write " + file + " " + flag + " in_edit " + in_edit() + " " + sizeof(regexp(({ file }), "^/w/")) + "\n");
    return !refuse_writes;
}
int cmd_edw(string file) {
    ed(file, "ed_write", "ed_exit");
    return 1;
}
int cmd_refusew() {
    refuse_writes = !refuse_writes;
    write("refuse " + refuse_writes + "\n");
    return 1;
}

void ed_destruct() {
    write("destructing\n");
    destruct(this_object());
}
int cmd_edq(string file) {
    ed(file, "ed_destruct");
    return 1;
}
int ed_write_destruct(string file, int flag) {
    destruct(this_object());
    return 1;
}
int cmd_edwd(string file) {
    ed(file, "ed_write_destruct", "ed_exit");
    return 1;
}
int ed_write_again(string file, int flag) {
    ed("/w/other.txt", "ed_exit");
    return 1;
}
int cmd_edagain(string file) {
    ed(file, "ed_write_again", "ed_exit");
    return 1;
}

int cmd_inedit() {
    write("in_edit " + in_edit() + "\n");
    return 1;
}
