// Master of the fuzz mudlib: grants reads, compiles and bindings, allows
// writes only under /scratch/ (emptied after every input), refuses the
// efun:: calls that would bypass the simulated efuns, and reports nothing.
#define SHIELDED ({ "shutdown", "set_eval_limit", "reset_eval_cost" })

string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }
string creator_file(string file) { return "Fuzz"; }
int valid_seteuid(object ob, string euid) { return 1; }
int valid_shadow(object ob) { return 1; }
int valid_read(string file, mixed ob, string func) { return 1; }
int valid_write(string file, mixed ob, string func) { return stringp(file) && file[0..8] == SCRATCH_DIR; }
int valid_compile(string file) { return 1; }
int valid_override(string file, string name, string main_file) { return member_array(name, SHIELDED) < 0; }
int valid_bind(mixed binder, mixed owner, object target) { return 1; }
int valid_hide(object ob) { return 1; }
int valid_link(string from, string to) { return 0; }
int valid_socket(object caller, string func, mixed *info) { return 0; }
object compile_object(string file) { return 0; }
void log_error(string file, string message) { }
mixed error_handler(mapping err, int caught) { return 0; }

// What test files of the LPC test mudlib call.
void check_failed(mixed got, mixed want, string what) { }
void async_begin(object ob) { }
void async_end() { }
