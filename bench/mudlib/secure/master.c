// Master of the benchmark mudlib. The flag "short" selects the small sizes;
// any other flag names a workload in /w/, whose run() is called once. Its
// result goes to the debug log as "result <workload> <value>" and the
// driver then ends through shutdown(0), unless run() answered "waiting":
// such a workload ends the driver itself.

private int short_mode;

string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }
string creator_file(string file) { return "Bench"; }
int valid_seteuid(object ob, string euid) { return 1; }
int valid_read(string file, mixed ob, string func) { return 1; }
int valid_write(string file, mixed ob, string func) { return 1; }
int valid_compile(string file) { return 1; }
int valid_save_binary(string file) { return 1; }

void log_error(string file, string message) { debug_message("compile: " + message); }

mixed error_handler(mapping err, int caught) {
    if (caught) return 0;
    return "error: " + err["error"] + "  in " + err["file"] + ":" + err["line"] + "\n";
}

void flag(string arg) {
    mixed result;
    if (arg == "short") {
        short_mode = 1;
        return;
    }
    result = call_other("/w/" + arg, "run", short_mode);
    if (result == "waiting") return;
    debug_message("result " + arg + " " + result);
    shutdown(0);
}

string *epilog(int eflag) { return ({ }); }
