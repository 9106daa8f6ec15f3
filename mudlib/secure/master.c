// Master object of the demo world: uids by folder, file permissions, a
// login object for every connection, error and compile reports in /log/,
// preloading of the rooms, and the saving of every player when the driver
// crashes or runs out of memory.

// Rooms loaded at start-up, so that the first player finds the world ready.
#define PRELOADS ({ START_ROOM, "/rooms/garden", "/rooms/shed", "/rooms/tavern", VOID_ROOM })
// The word after -f that runs the compile check.
#define CHECK_FLAG "check"
// Top folders the compile check leaves alone: data, logs, wizards' work.
#define CHECK_SKIP ({ "/data", "/log", "/w" })

// During the compile check (-fcheck): set, and the compile messages seen.
static int checking, check_messages;

static string error_report(mapping err);
static void save_all_players();
static string *source_files(string dir);

// The uid of the master and the driver's own objects, and the backbone uid.
string get_root_uid() { return ROOT_UID; }
string get_bb_uid() { return BACKBONE_UID; }

// The uid of a new object, by the folder of its file: /secure/ is Root, a
// wizard's folder /w/<name>/ belongs to that wizard, the rest to the mudlib.
string creator_file(string file) {
    if (under_dir(file, "/secure")) return ROOT_UID;
    if (under_dir(file, "/w")) {
        string *parts = explode(file, "/");
        if (sizeof(parts) > 2 && valid_player_name(parts[1])) return parts[1];
        return NOBODY_UID;
    }
    return MUDLIB_UID;
}

// Reading: Root reads everything; the player files (password hashes) are
// for Root alone; everything else is open.
mixed valid_read(string path, mixed ob, string func) {
    if (!objectp(ob)) return 0;
    if (getuid(ob) == ROOT_UID) return 1;
    return !under_dir(absolute_path(path), DATA_DIR);
}

// Writing: Root writes everywhere; mudlib objects (the eval command) write
// in the wizards' folders; a wizard's own code writes only in its folder.
mixed valid_write(string path, mixed ob, string func) {
    string uid;
    if (!objectp(ob)) return 0;
    uid = getuid(ob);
    path = absolute_path(path);
    if (uid == ROOT_UID) return 1;
    if (uid == MUDLIB_UID) return under_dir(path, "/w");
    if (valid_player_name(uid)) return under_dir(path, WIZARD_DIR + uid);
    return 0;
}

// Player files and logs are data, never code.
int valid_compile(string file) { return !under_dir(file, DATA_DIR) && !under_dir(file, "/log"); }
int valid_object(object ob) { return !under_dir(file_name(ob), DATA_DIR) && !under_dir(file_name(ob), "/log"); }

// Only the simul_efun object and the master may replace efuns.
int valid_override(string file, string name, string main_file) { return under_dir(file, "/secure"); }

// Root may take any euid, others only their own.
int valid_seteuid(object ob, string euid) { return getuid(ob) == ROOT_UID || euid == getuid(ob); }

// Nothing may shadow the Root objects (the master, logins, players).
int valid_shadow(object ob) { return getuid(ob) != ROOT_UID; }

// A function may be bound to a Root object only by Root.
int valid_bind(mixed binder, mixed owner, object target) {
    if (objectp(binder) && getuid(binder) == ROOT_UID) return 1;
    return getuid(target) != ROOT_UID;
}

// Hiding, links and sockets are for Root alone (no link at all).
int valid_hide(object ob) { return getuid(ob) == ROOT_UID; }
int valid_link(string from, string to) { return 0; }
int valid_socket(object caller, string func, mixed *info) { return getuid(caller) == ROOT_UID; }

// Every connection starts with a login object.
object connect(int port) { return clone_object(LOGIN_OB); }

// A caught error is the catcher's business. Any other goes to /log/runtime
// with its trace; the player whose command failed is told (a wizard sees
// the whole report), and the debug log gets one line.
string error_handler(mapping err, int caught) {
    string report;
    object who = this_player();
    if (caught) return 0;
    report = ctime(time()) + " " + error_report(err);
    write_file(LOG_DIR "runtime", report);
    if (who && interactive(who)) {
        if (who->query_wizard()) tell_object(who, report);
        else tell_object(who, get_config(11) + "\n");
    }
    return "Runtime error: " + err["error"];
}

// Compile errors and warnings go to /log/compile, and to the wizard whose
// command compiled the file.
void log_error(string file, string message) {
    object who = this_player();
    write_file(LOG_DIR "compile", message);
    if (checking) {
        check_messages++;
        debug_message("check: " + trim(message));
    }
    if (who && interactive(who) && who->query_wizard()) tell_object(who, message);
}

// The driver is about to die: save every player first.
void crash(string message, mixed command_giver, mixed current_object) {
    write_file(LOG_DIR "crashes", ctime(time()) + " " + message + "\n");
    save_all_players();
}

// Memory ran short: save everyone; the driver then shuts down.
int slow_shutdown(int minutes) {
    save_all_players();
    return 0;
}

// The folders the world needs at run time, then the rooms to preload
// (none with -e).
string *epilog(int eflag) {
    if (file_size(PLAYER_DIR) != -2) mkdir(PLAYER_DIR);
    if (file_size(WIZARD_DIR) != -2) mkdir(WIZARD_DIR);
    return eflag ? ({ }) : PRELOADS;
}

// One preload: an error skips the file and is logged.
void preload(string file) {
    mixed err = catch(load_object(file));
    if (err) debug_message("Could not preload " + file + ": " + err);
}

// The file an open edit buffer is saved to when its user goes away.
string get_save_file_name(string file, object who) {
    string name = who ? (string)who->query_real_name() : 0;
    if (!name) return 0;
    if (file_size(WIZARD_DIR + name) != -2) mkdir(WIZARD_DIR + name);
    return WIZARD_DIR + name + "/dead.edit";
}

// Objects printed with %O show the player's name.
string object_name(object ob) {
    if (base_name(ob) == PLAYER_OB && clonep(ob)) return ob->query_name();
    return 0;
}

// parse_command's words for every object: "thing" names anything, "the"
// may stand before any noun, and "all" takes everything.
string *parse_command_id_list() { return ({ "thing" }); }
string *parse_command_plural_id_list() { return ({ "things" }); }
string *parse_command_adjectiv_id_list() { return ({ "the", "a", "an" }); }
string *parse_command_prepos_list() { return ({ "in", "on", "from", "to", "at", "with", "into" }); }
string parse_command_all_word() { return "all"; }

// -fcheck loads every file of the world once and ends the driver with
// status 0 when no compile message and no error came up, 1 otherwise.
void flag(string word) {
    int files, failed;
    if (word != CHECK_FLAG) error("Unknown flag -f" + word + " (the master knows -f" + CHECK_FLAG + ")\n");
    checking = 1;
    foreach (string file in source_files("/")) {
        mixed err = catch(load_object(file));
        files++;
        if (err) {
            failed++;
            debug_message("check: " + file + ": " + err);
        }
    }
    debug_message(sprintf("check: %d files, %d compile messages, %d failed to load", files, check_messages, failed));
    shutdown(check_messages || failed ? 1 : 0);
}

// Every .c file below dir, leaving out CHECK_SKIP.
static string *source_files(string dir) {
    string *found = ({ });
    foreach (mixed *entry in get_dir(dir, -1)) {
        string path = dir + entry[0];
        if (entry[1] == -2) {
            if (member_array(path, CHECK_SKIP) < 0) found += source_files(path + "/");
        } else if (path[<2..] == ".c") {
            found += ({ path });
        }
    }
    return found;
}

// An error mapping as a few lines of text: message, place, call trace.
static string error_report(mapping err) {
    string text = err["error"];
    if (err["program"]) text += sprintf("  program: /%s, object: %O, line %d\n", err["program"], err["object"], err["line"]);
    foreach (mapping frame in err["trace"])
        text += sprintf("  '%s' in /%s (%O) line %d\n", frame["function"], frame["program"], frame["object"], frame["line"]);
    return text;
}

// Saves every player body; one that fails does not stop the others.
static void save_all_players() {
    foreach (object body in children(PLAYER_OB))
        if (clonep(body)) catch(body->save_player());
}
