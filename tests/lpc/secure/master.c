// Master of the LPC test mudlib. Each -f flag names a test object in /t/
// ("all" names every file there). epilog hands the requested files to the
// driver for preloading, each with a fresh evaluation budget, followed by a
// marker at which the master prints "N passed, N failed" and ends the
// process with shutdown(0) when nothing failed, shutdown(1) otherwise.
// A test object inherits /inherit/test; each of its functions whose name
// begins with "test_" is called once, and a test passes when none of its
// checks fails and it raises no error.
// A test that needs heart beats or call-outs hands the master the object
// that finishes it (async_begin); that object's checks count for the test,
// which ends when the object calls async_end. The summary waits for such
// tests while the backend runs, at most ASYNC_DEADLINE seconds.

#define TEST_DIR "/t/"
#define SUMMARY "#summary"
#define ASYNC_DEADLINE 90

private string *requested = ({ });
private int passed, failed;
private int test_failed;
private string test_name;
// The trace of the last error reported to error_handler while a test ran.
private mixed *last_trace;
// Tests still running: finishing object -> test name (0 once finished),
// and -> 1 once one of its checks failed; async_pending counts them.
// async_started is set while a test hands one over.
private mapping async_names = ([ ]), async_failed = ([ ]);
private int async_pending, async_started, summary_waits;

string get_root_uid() { return "Root"; }
string get_bb_uid() { return "Backbone"; }
string creator_file(string file) { return "Tester"; }
int valid_seteuid(object ob, string euid) { return 1; }
int valid_shadow(object ob) { return 1; }
// The last path valid_read or valid_write was asked about, and for which
// operation.
private string last_checked_path, last_checked_operation;
// Reads of /refused/ are refused; /redirected reads the fixture directory,
// /redirected_up names a path no file efun may use.
mixed valid_read(string file, mixed ob, string func) {
    last_checked_path = file;
    last_checked_operation = func;
    if (file[0..8] == "/refused/") return 0;
    if (file == "/redirected") return "/fixture/d/";
    if (file == "/redirected_up") return "/fixture/../t/files.c";
    return 1;
}
// Writes of /refused/ and of anything inside a directory named "guarded"
// are refused (the directory itself may be written), and so are the
// default dump files, which would land in the mudlib directory.
int valid_write(string file, mixed ob, string func) {
    last_checked_path = file;
    last_checked_operation = func;
    return file[0..8] != "/refused/" && strsrch(file, "/guarded/") < 0 && file != "/PROG_DUMP" &&
           file != "/OBJ_DUMP";
}
string *query_last_checked() { return ({ last_checked_path, last_checked_operation }); }
int valid_compile(string file) { return 1; }
int valid_override(string file, string name, string main_file) { return 1; }
int valid_bind(mixed binder, mixed owner, object target) { return file_name(target) != "/data/no_binding"; }
// Objects under /data/unseeing may neither see hidden objects nor hide;
// valid_hide_asked counts the questions.
private int valid_hide_asked;
int valid_hide(object ob) {
    valid_hide_asked++;
    return file_name(ob)[0..13] != "/data/unseeing";
}
int query_valid_hide_asked() { return valid_hide_asked; }
// Links whose destination mentions "nolink" are refused.
int valid_link(string from, string to) { return strsrch(to, "nolink") < 0; }
// The last valid_socket question, ({ caller, operation, info }). Objects
// of /data/sock_denied are refused every socket operation.
private mixed *last_socket_check;
int valid_socket(object caller, string func, mixed *info) {
    last_socket_check = ({ caller, func, info });
    return strsrch(file_name(caller), "/data/sock_denied") != 0;
}
mixed *query_last_socket_check() { return last_socket_check; }

// The name sprintf's %O shows after /data/named; for /data/name_loop it is
// what formatting inside this apply gives.
string object_name(object ob) {
    if (file_name(ob) == "/data/named") return "a named thing";
    if (file_name(ob) == "/data/name_loop") return catch(sprintf("%O", ob));
    return 0;
}

// Virtual objects: any name under /virtual/ is a clone of /data/virtual_base.
object compile_object(string file) {
    object ob;
    if (file[0..8] != "/virtual/") return 0;
    ob = clone_object("/data/virtual_base");
    ob->set_where(file);
    return ob;
}

void log_error(string file, string message) { debug_message("compile: " + message); }

// parse_command's default word lists, the same for every object. A test
// may replace one with set_parse_default(apply name, value) and puts the
// standard value back with reset_parse_defaults().
private mapping parse_defaults;
void reset_parse_defaults() {
    parse_defaults = ([
        "parse_command_id_list": ({ "thing" }),
        "parse_command_plural_id_list": ({ "things" }),
        "parse_command_adjectiv_id_list": ({ "the" }),
        "parse_command_prepos_list": ({ "in front of", "in", "on", "from", "to" }),
        "parse_command_all_word": "all",
    ]);
}
void set_parse_default(string name, mixed value) { parse_defaults[name] = value; }
mixed parse_command_id_list() { return parse_defaults["parse_command_id_list"]; }
mixed parse_command_plural_id_list() { return parse_defaults["parse_command_plural_id_list"]; }
mixed parse_command_adjectiv_id_list() { return parse_defaults["parse_command_adjectiv_id_list"]; }
mixed parse_command_prepos_list() { return parse_defaults["parse_command_prepos_list"]; }
mixed parse_command_all_word() { return parse_defaults["parse_command_all_word"]; }
void create() { reset_parse_defaults(); }

// Printable form of a value for failure reports.
string repr(mixed v) {
    string s;
    if (stringp(v)) {
        s = "\"";
        for (int i = 0; i < sizeof(v); i++) s += v[i] == '\n' ? "\\n" : v[i..i];
        return s + "\"";
    }
    if (intp(v) || floatp(v)) return "" + v;
    if (objectp(v)) return file_name(v);
    if (pointerp(v)) {
        s = "({ ";
        for (int i = 0; i < sizeof(v); i++) s += (i ? ", " : "") + repr(v[i]);
        return s + " })";
    }
    if (mapp(v)) {
        mixed *ks = keys(v);
        s = "([ ";
        for (int i = 0; i < sizeof(ks); i++) s += (i ? ", " : "") + repr(ks[i]) + ": " + repr(v[ks[i]]);
        return s + " ])";
    }
    return "<" + typeof(v) + ">";
}

// The innermost frame of the trace that runs code of a test object (not of
// the checks and not of this master).
private mapping test_frame(mixed *trace) {
    for (int i = sizeof(trace) - 1; i >= 0; i--) {
        mapping f = trace[i];
        string prog = f["program"];
        if (prog && prog[0..1] == "t/") return f;
    }
    return 0;
}

private string where(mixed *trace) {
    mapping f = trace ? test_frame(trace) : 0;
    if (!f) return "(unknown location)";
    return f["file"] + ":" + f["line"];
}

void check_failed(mixed got, mixed want, string what) {
    mixed err;
    string name = async_names[previous_object()];
    last_trace = 0;
    err = catch(error("check failed"));
    if (name) async_failed[previous_object()] = 1;
    else test_failed = 1;
    debug_message("FAIL " + where(last_trace) + " " + (name || test_name) + (what ? " (" + what + ")" : "") +
                  ": got " + repr(got) + ", expected " + repr(want));
}

private void summary() {
    debug_message(passed + " passed, " + failed + " failed");
    shutdown(failed ? 1 : 0);
}

void async_begin(object ob) {
    async_names[ob] = test_name;
    async_pending++;
    async_started = 1;
}

void async_end() {
    object ob = previous_object();
    if (!async_names[ob]) return;
    if (async_failed[ob]) failed++;
    else passed++;
    async_names[ob] = 0;
    async_pending--;
    if (summary_waits && !async_pending) summary();
}

void async_deadline() {
    foreach (object ob, string name in async_names) {
        if (!name) continue;
        debug_message("FAIL " + name + ": did not finish within " + ASYNC_DEADLINE + " seconds");
        failed++;
    }
    summary();
}

mixed error_handler(mapping err, int caught) {
    if (caught) {
        last_trace = err["trace"];
        return 0;
    }
    return "error: " + err["error"] + "  in " + err["file"] + ":" + err["line"] + "\n";
}

void flag(string arg) {
    if (arg != "all") {
        requested += ({ TEST_DIR + arg });
        return;
    }
    foreach (string f in get_dir(TEST_DIR + "*.c")) requested += ({ TEST_DIR + f[0..<3] });
}

string *epilog(int eflag) {
    if (!sizeof(requested)) return ({ });
    return requested + ({ SUMMARY });
}

private void run_test(object ob, string fn) {
    mixed err;
    test_name = file_name(ob) + "->" + fn + "()";
    test_failed = 0;
    async_started = 0;
    last_trace = 0;
    err = catch(call_other(ob, fn));
    if (err) {
        test_failed = 1;
        debug_message("FAIL " + where(last_trace) + " " + test_name + ": error " + repr(err));
    }
    if (async_started && !test_failed) return;
    // A test that failed before it finished leaves its finishing object out.
    foreach (object o, string name in async_names) {
        if (name != test_name) continue;
        async_names[o] = 0;
        async_pending--;
    }
    if (test_failed) failed++;
    else passed++;
}

void preload(string file) {
    object ob;
    mixed err;
    mapping seen = ([ ]);
    if (file == SUMMARY) {
        if (!async_pending) summary();
        summary_waits = 1;
        call_out("async_deadline", ASYNC_DEADLINE);
        return;
    }
    last_trace = 0;
    err = catch(ob = load_object(file));
    if (err || !ob) {
        failed++;
        debug_message("FAIL " + file + ": does not load: " + repr(err));
        return;
    }
    foreach (string fn in functions(ob)) {
        if (fn[0..4] != "test_" || seen[fn]) continue;
        seen[fn] = 1;
        run_test(ob, fn);
    }
}
