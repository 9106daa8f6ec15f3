// Master object of the demo mudlib: uids by directory, permissive file
// access inside the mudlib, error reports to the debug log, and one user
// object per connection.

string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }

// Files under /secure/ belong to Root, everything else to the mudlib.
string creator_file(string file) {
    if (file[0..7] == "/secure/") return "Root";
    return "Mudlib";
}

int valid_seteuid(object ob, string euid) { return getuid(ob) == "Root" || euid == getuid(ob); }
int valid_shadow(object ob) { return !clonep(ob) || getuid(previous_object()) == "Root"; }
int valid_read(string file, mixed ob, string func) { return 1; }
int valid_write(string file, mixed ob, string func) { return 1; }
int valid_compile(string file) { return 1; }
int valid_override(string file, string name, string main_file) { return file[0..7] == "/secure/"; }
int valid_bind(mixed binder, mixed owner, object target) { return 1; }
int valid_hide(object ob) { return getuid(ob) == "Root"; }
int valid_socket(object caller, string func, mixed *info) { return 1; }

object connect(int port) { return clone_object(USER_OB); }

void log_error(string file, string message) { debug_message(message); }

string error_handler(mapping err, int caught) {
    if (caught) return 0;
    return "error: " + err["error"] + "program: /" + err["program"] + " line " + err["line"] + "\n";
}

void crash(string message, mixed command_giver, mixed current_object) {
    debug_message("crash: " + message);
}

string *epilog(int eflag) { return ({ }); }

void preload(string file) { load_object(file); }
