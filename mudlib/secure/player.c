// The player object: the body a connection drives. It keeps the player's
// file (name, password hash, wizard flag, room and what it carries), runs
// typed commands from /cmds/, stays in the world when the link drops, and
// takes the connection back through exec when the player logs in again.

// Seconds between automatic saves, and before a link-dead body quits.
#define AUTOSAVE_SECONDS 300
#define LINKDEAD_SECONDS 900
// Short words for commands; the rooms bind the short directions themselves.
#define ALIASES ([ "l": "look", "i": "inventory", "inv": "inventory", "take": "get", "exa": "look", \
                   "examine": "look", "?": "help" ])
// The driver prompts after each command it runs for a connection; the
// command that logged in ran for the login object, so the body prompts once.
#define PROMPT "> "
#define DIRECTIONS ({ "north", "south", "east", "west", "up", "down", "n", "s", "e", "w", "u", "d" })

// Saved in the player's file.
string name;
string password;
int wizard;
string location;
string *carried = ({ });
int created;
int last_login;

static int linkdead;

int save_player();
static void leave_world();
static object find_command(string verb);

// Only the login object sets a body up.
static int from_login() { return previous_object() && base_name(previous_object()) == LOGIN_OB; }

// A new character (the login checked the name and hashed the password):
// its file is written at once. 1 when saved, 0 when refused.
int setup_new(string who, string hash, int make_wizard) {
    if (!from_login() || name) return 0;
    name = who;
    password = hash;
    wizard = make_wizard;
    location = START_ROOM;
    created = time();
    return save_player();
}

// A returning character: 1 when its file was read and names it.
int restore_player(string who) {
    if (!from_login() || name) return 0;
    return restore_object(PLAYER_DIR + who) && name == who;
}

// The name as typed at the login, and as others see it.
string query_real_name() { return name; }
string query_name() { return name ? capitalize(name) : 0; }
// What commands, rooms and the who list ask of a body.
int query_wizard() { return wizard; }
int query_linkdead() { return linkdead; }
int id(string word) { return word == name; }
string *parse_command_id_list() { return name ? ({ name }) : ({ }); }
string short() { return query_name() + (wizard ? " the wizard" : "") + (linkdead ? " (link-dead)" : ""); }
string long() {
    return query_name() + (wizard ? " is one of the wizards who keep this world.\n" : " is an adventurer.\n");
}

// Another wizard's promote command makes this player a wizard.
int set_wizard() {
    object by = this_player();
    if (!by || !by->query_wizard() || !previous_object() || !under_dir(file_name(previous_object()), "/cmds/wiz"))
        return 0;
    wizard = 1;
    return save_player();
}

// Writes the player's file: where the body stands and the items it carries.
int save_player() {
    object env = environment();
    if (!name) return 0;
    if (env && base_name(env) != VOID_ROOM) location = base_name(env);
    carried = ({ });
    foreach (object ob in all_inventory())
        if (ob->query_get()) carried += ({ base_name(ob) });
    save_object(PLAYER_DIR + name);
    return 1;
}

// Clones again what the player carried when the file was saved.
static void restore_carried() {
    foreach (string file in carried) {
        object ob;
        if (!catch(ob = clone_object(file)) && ob) ob->move(this_object());
    }
}

// The connection has just been handed over from the login object.
void enter_world(int is_new) {
    if (!from_login()) return;
    last_login = time();
    enable_commands();
    set_living_name(name);
    add_action("do_command", "");
    restore_carried();
    if (catch(move_object(location || START_ROOM))) move_object(START_ROOM);
    if (is_new) {
        write("Welcome, " + query_name() + ". Type 'help' for the commands.\n");
        if (wizard) write("As the first player of this world you are a wizard.\n");
    } else {
        write("Welcome back, " + query_name() + ".\n");
    }
    (PLAYER_CMDS "look")->main(0);
    say(query_name() + " enters the game.\n");
    save_player();
    call_out("autosave", AUTOSAVE_SECONDS);
    write(PROMPT);
}

// A new connection of this player took over the body.
void reconnect() {
    if (!from_login()) return;
    linkdead = 0;
    remove_call_out("linkdead_quit");
    write("Reconnected.\n");
    (PLAYER_CMDS "look")->main(0);
    say(query_name() + " has reconnected.\n");
    write(PROMPT);
}

// The link dropped: the body stays, saved, until the player comes back or
// LINKDEAD_SECONDS pass.
void net_dead() {
    linkdead = 1;
    save_player();
    say(query_name() + " has lost the link.\n");
    call_out("linkdead_quit", LINKDEAD_SECONDS);
}

// The call_out of net_dead: the player did not come back in time.
void linkdead_quit() {
    say(query_name() + " fades away.\n");
    leave_world();
}

// Saves now and again after AUTOSAVE_SECONDS.
void autosave() {
    save_player();
    call_out("autosave", AUTOSAVE_SECONDS);
}

// The quit command: save, say goodbye and leave.
void quit() {
    write("Goodbye, " + query_name() + ". Your character is saved.\n");
    say(query_name() + " leaves the game.\n");
    leave_world();
}

// Saves, destructs what the body carries (the file keeps it) and the body.
static void leave_world() {
    save_player();
    foreach (object ob in all_inventory()) destruct(ob);
    destruct(this_object());
}

// Every typed command that no nearer action took: a leading ' means say,
// otherwise the verb names a file in /cmds/wiz/ (wizards) or /cmds/player/.
int do_command(string arg) {
    string verb = query_verb();
    object cmd;
    if (verb[0] == '\'') {
        arg = trim(verb[1..] + (arg ? " " + arg : ""));
        verb = "say";
        if (arg == "") arg = 0;
    }
    verb = ALIASES[verb] || verb;
    cmd = find_command(verb);
    if (cmd) return cmd->main(arg);
    if (member_array(verb, DIRECTIONS) >= 0) notify_fail("You cannot go that way.\n");
    return 0;
}

// The command object for a verb, loaded on first use, or 0.
static object find_command(string verb) {
    if (!is_word(verb)) return 0;
    if (wizard && file_size(WIZARD_CMDS + verb + ".c") > 0) return load_object(WIZARD_CMDS + verb);
    if (file_size(PLAYER_CMDS + verb + ".c") > 0) return load_object(PLAYER_CMDS + verb);
    return 0;
}

// Walking: the rooms' exits call this.
int move_player(mixed dest, string direction) {
    object old = environment();
    move_object(dest);
    if (old) tell_room(old, query_name() + " leaves " + direction + ".\n", ({ this_object() }));
    say(query_name() + " arrives.\n");
    (PLAYER_CMDS "look")->main(0);
    return 1;
}

// Moves without a word (the update command uses it while it reloads a room).
void move_quietly(mixed dest) { move_object(dest); }

// The room around the body is destructed: wait in the void.
void move_or_destruct(mixed dest) {
    save_player();
    catch(move_object(VOID_ROOM));
}
