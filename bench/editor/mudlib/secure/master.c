// Master of the editor benchmark: every connection gets a /obj/user; every
// file may be read and written.

string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }
string creator_file(string file) { return "Bench"; }
int valid_compile(string file) { return 1; }
int valid_read(string file, mixed ob, string func) { return 1; }
int valid_write(string file, mixed ob, string func) { return 1; }
object connect(int port) { return clone_object("/obj/user"); }
void log_error(string file, string message) { debug_message(message); }
