// The user object of the network tests. Its commands each exercise one
// part of the connection layer; in raw mode process_input echoes every
// line between brackets instead of parsing it. The editor commands are in
// /obj/editing.
inherit "/obj/editing";

// While this is set, process_input consumes every line and no command runs; the line "cooked"
// clears it.
int raw;
string my_name = "?";
object wrapper;

// Commands are enabled before the first add_action, which needs a command giver to attach to. The
// greeting is written last, so a client that has read it finds the actions in place.
void logon() {
    enable_commands();
    move_object("/obj/room");
    add_action("cmd_raw", "raw");
    add_action("cmd_multi", "multi");
    add_action("cmd_pw", "pw");
    add_action("cmd_ask", "ask");
    add_action("cmd_gc", "gc");
    add_action("cmd_name", "name");
    add_action("cmd_snoop", "snoop");
    add_action("cmd_flood", "flood");
    add_action("cmd_rec", "rec");
    add_action("cmd_order", "order");
    add_action("cmd_hold", "hold");
    add_action("cmd_nf", "nf");
    add_action("cmd_nffn", "nffn");
    add_action("cmd_exec", "exec");
    add_action("cmd_hb", "hb");
    add_action("cmd_quit", "quit");
    add_action("cmd_drop", "drop");
    add_action("cmd_shutdown", "shutdown");
    add_action("cmd_whoami", "whoami");
    add_action("cmd_say", "say");
    add_action("cmd_login", "login");
    add_action("cmd_badexec", "badexec");
    add_action("cmd_wrap", "wrap");
    add_action("cmd_unwrap", "unwrap");
    add_action("cmd_hide", "hide");
    add_action("cmd_who", "who");
    add_action("cmd_wiz", "wiz");
    add_action("cmd_net", "net");
    editing_actions();
    write("Welcome\n");
}

// Returning 0 passes the line on to the command parser; returning 1 marks it as handled.
mixed process_input(string line) {
    if (!raw) return 0;
    if (line == "cooked") {
        raw = 0;
        return 1;
    }
    write("[" + line + "]\n");
    return 1;
}

void terminal_type(string t) { write("terminal " + t + "\n"); }
void window_size(int w, int h) { write("window " + w + "x" + h + "\n"); }
void telnet_suboption(string s) { write("suboption " + s + "\n"); }
// A closing connection cannot be handed on: exec answers 0.
void net_dead() { debug_message("net_dead " + my_name + " exec " + exec(clone_object("/obj/body"), this_object()) + "\n"); }
// Uses receive because write goes to the current player, who may be the snooped user; receive
// reaches this object's own connection.
void receive_snoop(string s) { receive("%" + s); }

int cmd_raw() { raw = 1; return 1; }
// Without a final newline the prompt follows directly, so a client reads "a", then "b> " on the
// second line.
int cmd_multi() { write("a\nb"); return 1; }

// The flag 1 turns echo off, so the user's Enter is not shown either and got_pw starts with a
// newline of its own.
int cmd_pw() {
    input_to("got_pw", 1);
    write("Password: ");
    return 1;
}
void got_pw(string s) { write("\npw " + s + "\n"); }

// The extra argument follows the typed line into got_line: "hello" gives "line hello extra".
int cmd_ask() {
    input_to("got_line", 0, "extra");
    write("Line: ");
    return 1;
}
void got_line(string s, string extra) { write("line " + s + " " + extra + "\n"); }

// get_char serves one character only, so got_char asks again after each one until "q" arrives.
int cmd_gc() {
    get_char("got_char");
    return 1;
}
void got_char(string s) {
    write("char " + s + "\n");
    if (s != "q") get_char("got_char");
}

// The living name is what find_player looks up when another user snoops this one.
int cmd_name(string n) {
    my_name = n;
    set_living_name(n);
    write("named " + n + "\n");
    return 1;
}
int cmd_whoami() {
    write(my_name + " " + query_ip_number() + " " + query_ip_port() + " " + interactive() + " " + userp(this_object()) +
          " idle " + query_idle(this_object()) + "\n");
    return 1;
}

// A name that find_player does not know is treated like no name at all: both call snoop with this
// object alone.
int cmd_snoop(string who) {
    object target = who ? find_player(who) : 0;
    write("snoop " + ((target ? snoop(this_object(), target) : snoop(this_object())) ? "on" : "off") + "\n");
    return 1;
}

// Writes n bytes in lines of 8000.
int cmd_flood(string n) {
    // The newline is the 8000th byte. The division rounds down: 20000 gives two lines, and less
    // than 8000 writes nothing.
    string line = repeat_string(" ", 7999) + "\n";
    for (int i = to_int(n) / 8000; i > 0; i--) write(line);
    return 1;
}

int cmd_rec(string what) {
    "/obj/recorder"->add(what);
    return 1;
}
int cmd_order() {
    write("order " + "/obj/recorder"->order() + "\n");
    return 1;
}

// Keeps the driver busy until the file /go exists.
int cmd_hold() {
    write("holding\n");
    // Output normally waits until the command ends, so without this flush the client would not see
    // "holding" while the loop runs. The loop resets the evaluation cost so that the driver does
    // not abort it.
    flush_messages(this_object());
    while (file_size("/go") < 0) reset_eval_cost();
    write("released\n");
    return 1;
}

// The message is shown because the action returns 0; returning 1 would count as success and drop
// it.
int cmd_nf() {
    notify_fail("Nope.\n");
    return 0;
}
string failure() { return "Computed.\n"; }
// Passes a function instead of a text, so the message is computed when the failure is reported.
int cmd_nffn() {
    notify_fail((: failure :));
    return 0;
}

// After exec the connection belongs to body, so "arrived" is addressed to it, and destructing this
// object no longer closes the connection.
int cmd_exec() {
    object body = clone_object("/obj/body");
    write("exec " + exec(body, this_object()) + "\n");
    tell_object(body, "arrived\n");
    destruct(this_object());
    return 1;
}

// The driver calls this by itself once cmd_hb has switched it on, so the error arises outside any
// command.
void heart_beat() { error("beat broke\n"); }
int cmd_hb() {
    set_heart_beat(1);
    return 1;
}

int cmd_quit() {
    write("bye\n");
    destruct(this_object());
    return 1;
}
// Closes the connection but leaves the object in place, unlike cmd_quit, which destructs it.
int cmd_drop() {
    write("dropping\n");
    remove_interactive(this_object());
    return 1;
}
int cmd_shutdown() {
    shutdown(0);
    return 1;
}
int cmd_say(string s) {
    say(my_name + " says " + s + "\n");
    write("You say " + s + "\n");
    return 1;
}

// A login dialogue: a name with echo, a password without.
int cmd_login() {
    write("Name: ");
    input_to("got_name");
    return 1;
}
void got_name(string n) {
    my_name = n;
    write("Password: ");
    input_to("got_password", 1);
}
void got_password(string p) { write("\nWelcome, " + my_name + " (" + sizeof(p) + " characters).\n"); }

int cmd_badexec() {
    // catch gives the error text, or 0 when exec raises nothing, and then "no error" is written.
    write(catch(exec(this_object(), this_object())) || "no error\n");
    return 1;
}

int cmd_wrap() {
    wrapper = clone_object("/obj/wrapper");
    wrapper->start(this_object());
    return 1;
}
int cmd_unwrap() {
    wrapper->stop();
    return 1;
}

int cmd_hide(string on) {
    // Any word other than "on" makes the user visible again.
    set_hide(on == "on");
    write("hide " + on + "\n");
    return 1;
}
// How many users this user sees, and how many an object sees that
// valid_hide refuses.
int cmd_who() {
    // The second count is made inside /obj/unseeing because users() leaves out hidden users
    // according to the object that calls it.
    write("who " + sizeof(users()) + " " + "/obj/unseeing"->count_users() + "\n");
    return 1;
}
int cmd_wiz(string on) {
    if (on == "on") enable_wizard();
    else disable_wizard();
    write("wizard " + wizardp(this_object()) + "\n");
    return 1;
}
// Hands back the probe's result, so a subcommand it does not know counts as a failed command here
// too.
int cmd_net(string arg) { return "/obj/net_probe"->command(arg); }
