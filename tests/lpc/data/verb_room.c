// A room whose init binds the verbs a test hands it, in order, for each
// living object that enters. The verb functions log their verb and
// argument and answer as their names say.
#define LOG "/data/event_log"

mixed *bindings = ({ });  // ({ function, verb or verbs, flags })
object helper;            // the object bind_in asks to bind a verb

void set_helper(object ob) { helper = ob; }
// Binds "extra" to yes in this object, for the current command giver.
void bind_extra() { add_action("yes", "extra"); }

void set_bindings(mixed *b) { bindings = b; }

void init() {
    foreach (mixed *b in bindings) add_action(b[0], b[1], b[2]);
}

// The argument as the log shows it: a string in brackets, else its value.
private string shown(mixed arg) { return stringp(arg) ? "[" + arg + "]" : "" + arg; }

private void note(string fn, mixed arg) { LOG->add(fn + " " + query_verb() + " " + shown(arg)); }

int yes(mixed arg) {
    note("yes", arg);
    return 1;
}
int no(mixed arg) {
    note("no", arg);
    return 0;
}
// remove_action of the "no" binding of this verb, then the answer.
int unbind_no(mixed arg) {
    note("unbind_no", arg);
    remove_action("no", query_verb());
    return 0;
}
int unbind_yes(mixed arg) {
    note("unbind_yes", arg);
    remove_action("no", query_verb());
    return 1;
}
// Moves the command giver out and answers 0.
int leave_no(mixed arg) {
    note("leave_no", arg);
    this_player()->go(load_object("/data/plain"));
    return 0;
}
// Runs another command inside this one.
int nested(mixed arg) {
    note("nested", arg);
    this_player()->run("go");
    LOG->add("after nested " + query_verb());
    return 1;
}
// Has the helper bind "extra" for the command giver.
int bind_in(mixed arg) {
    helper->bind_extra();
    return 1;
}
// write of each kind of value, to the command giver.
int print_values(mixed arg) {
    write(arg);
    write(7);
    write(({ 1 }));
    write(1.5);
    write(([ ]));
    write(this_player());
    write((: 1 :));
    return 1;
}
// write of a text one character over the limit.
int print_too_long(mixed arg) {
    write(repeat_string("x", 8193));
    return 1;
}
void go(object dest) { move_object(dest); }
// Destructs or reloads the command giver and answers 0.
int destroy_no(mixed arg) {
    destruct(this_player());
    return 0;
}
int reload_no(mixed arg) {
    reload_object(this_player());
    return 0;
}
