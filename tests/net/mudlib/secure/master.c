// Master of the network test mudlib. connect gives the first port's users
// /obj/user and the users of the other ports /obj/raw_user; while the file
// /refuse exists it refuses every connection, while /connect_error exists
// it fails. /obj/unseeing does not see hidden users.

string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }
string creator_file(string file) { return "Tester"; }
int valid_seteuid(object ob, string euid) { return 1; }
int valid_shadow(object ob) { return 1; }
mixed valid_read(string file, mixed ob, string func) { return 1; }
// Writes under /ro/ are refused, and the refusal is logged.
int valid_write(string file, mixed ob, string func) {
    if (file[0..3] != "/ro/") return 1;
    debug_message("refused " + func + " " + file + "\n");
    return 0;
}
int valid_compile(string file) { return 1; }
int valid_override(string file, string name, string main_file) { return 1; }
// /obj/unseeing may not see hidden users.
int valid_hide(object ob) { return file_name(ob) != "/obj/unseeing"; }
int valid_bind(mixed binder, mixed owner, object target) { return 1; }

object connect(int port) {
    if (file_size("/refuse") >= 0) return 0;
    if (file_size("/connect_error") >= 0) error("connect broke\n");
    if (port != __PORT__) return clone_object("/obj/raw_user");
    return clone_object("/obj/user");
}

void net_dead() { debug_message("master net_dead\n"); }

void log_error(string file, string message) { debug_message("compile: " + message); }

string error_handler(mapping err, int caught) {
    if (caught) return 0;
    return "error: " + err["error"];
}

string *epilog(int eflag) { return ({ }); }
void preload(string file) { }

// The editor's applies: one settings number for all users, relative names
// under /w/ (and none for names with "nowhere"), the buffer of a user who
// leaves in /dead.ed, or for a file named with "escape" in a place outside
// the mudlib, which the driver refuses.
int ed_setup;
int retrieve_ed_setup(object who) { return ed_setup; }
int save_ed_setup(object who, int setup) {
    ed_setup = setup;
    return 1;
}
string make_path_absolute(string file) { return strsrch(file, "nowhere") < 0 ? "/w/" + file : 0; }
string get_save_file_name(string file, object who) { return strsrch(file, "escape") < 0 ? "/dead.ed" : "/../escaped"; }
