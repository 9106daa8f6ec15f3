// A named object of the movement, message and parser tests, living when
// made so: it logs its init calls with the command giver, what it hears
// and what it is sent, and runs commands for the tests.
#define LOG "/data/event_log"

string name;

void create(string n, int alive) {
    name = n;
    if (alive) enable_commands();
}

string query_name() { return name; }
int id(string s) { return s == name; }

private string who(object ob) { return ob ? ob->query_name() || file_name(ob) : "0"; }

// An object that this one's init moves away (into the mover) first.
object evict;

void set_evict(object ob) { evict = ob; }

void init() {
    LOG->add(name + " init by " + who(this_player()));
    if (evict) evict->go(this_object());
}
void catch_tell(string s) { LOG->add(name + " heard " + s); }
void receive_message(mixed cls, mixed msg) {
    LOG->add(name + " got " + (pointerp(cls) ? implode(cls, ",") : cls) + ": " + msg);
}

void go(object dest) { move_object(dest); }
void speak(string s) { say(s); }
void speak_except(string s, mixed who) { say(s, who); }
void print(mixed v) { write(v); }
int run(string command) { return command(command); }
mixed *list() { return commands(); }
object me() { return this_player(); }
void live(int on) {
    if (on) enable_commands();
    else disable_commands();
}
