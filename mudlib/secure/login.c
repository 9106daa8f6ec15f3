// The login object: every new connection talks to one until it has a body.
// It asks for a name and a password (with echo off), creates new players
// with a crypt hash of their password, and hands the connection with exec
// to a new body, or to the body the player left in the world.

// Seconds a connection may spend at the login before it is closed.
#define LOGIN_TIMEOUT 120
#define MAX_TRIES 3
#define MIN_PASSWORD 6
// crypt salts: "$6$" selects SHA-512, followed by 16 characters of this set.
#define SALT_PREFIX "$6$"
#define SALT_CHARS "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
#define SALT_LENGTH 16
// input_to flag: the client is told not to echo the line.
#define NO_ECHO 1

// The one saved variable: restore_object fills it from the player's file.
string password;

static string name;
static string first_try;  // a new player's password, until it is typed again
static int tries;

static void ask_name();
static void enter_world(int is_new);
static string make_salt();

// The master's connect gave this login the connection: greet, ask the name.
void logon() {
    call_out("time_out", LOGIN_TIMEOUT);
    write("\nWelcome to " + MUD_NAME + ", a small world that comes with the Orvex driver.\n\n");
    ask_name();
}

// The questions of the login; a password is asked with echo off.
static void ask_name() {
    write("What is your name? ");
    input_to("got_name");
}

static void ask_password(string question, string next) {
    write(question);
    input_to(next, NO_ECHO);
}

// A name: a known one is asked for its password, a new one for a new password.
void got_name(string answer) {
    answer = lower_case(trim(answer));
    if (answer == "") {
        ask_name();
        return;
    }
    if (!valid_player_name(answer)) {
        write("A name is 3 to 12 letters from a to z.\n");
        ask_name();
        return;
    }
    name = answer;
    if (file_size(PLAYER_DIR + name + ".o") > 0) {
        ask_password("Password: ", "got_password");
        return;
    }
    write("A new character: " + capitalize(name) + ".\n");
    ask_password("Choose a password: ", "new_password");
}

// Returning player: the typed password must hash to the stored hash.
void got_password(string typed) {
    write("\n");
    password = 0;
    if (!restore_object(PLAYER_DIR + name, 1) || !password || crypt(typed, password) != password) {
        password = 0;
        if (++tries >= MAX_TRIES) {
            write("Wrong password. Goodbye.\n");
            destruct(this_object());
            return;
        }
        write("Wrong password.\n");
        ask_password("Password: ", "got_password");
        return;
    }
    password = 0;
    enter_world(0);
}

// A new character's password, typed twice.
void new_password(string typed) {
    write("\n");
    if (sizeof(typed) < MIN_PASSWORD) {
        write("A password needs at least " + MIN_PASSWORD + " characters.\n");
        ask_password("Choose a password: ", "new_password");
        return;
    }
    first_try = typed;
    ask_password("Type it again: ", "confirm_password");
}

void confirm_password(string typed) {
    string chosen = first_try;
    write("\n");
    first_try = 0;
    if (typed != chosen) {
        write("The two passwords differ.\n");
        ask_password("Choose a password: ", "new_password");
        return;
    }
    if (file_size(PLAYER_DIR + name + ".o") > 0 || find_player(name)) {
        write("Someone has taken that name meanwhile.\n");
        ask_name();
        return;
    }
    password = crypt(typed, make_salt());
    // A system without SHA-512 crypt answers 0 or a text starting with "*".
    if (!password || password[0] == '*') password = crypt(typed, 0);
    enter_world(1);
}

// A new random SHA-512 crypt salt.
static string make_salt() {
    string salt = SALT_PREFIX;
    for (int i = 0; i < SALT_LENGTH; i++) {
        int at = random(sizeof(SALT_CHARS));
        salt += SALT_CHARS[at..at];
    }
    return salt;
}

// Hands the connection to the player's body: the one still in the world
// (after a lost link, or from another connection, which is closed), or a new
// one. The first player ever created becomes a wizard.
static void enter_world(int is_new) {
    object body = find_player(name);
    remove_call_out("time_out");
    if (body) {
        if (interactive(body)) {
            tell_object(body, "Someone logged in as you from elsewhere; this connection is closed.\n");
            remove_interactive(body);
        }
        exec(body, this_object());
        body->reconnect();
        destruct(this_object());
        return;
    }
    body = clone_object(PLAYER_OB);
    if (is_new) {
        int first = !sizeof(get_dir(PLAYER_DIR + "*.o"));
        body->setup_new(name, password, first);
    } else if (!body->restore_player(name)) {
        destruct(body);
        write("Your player file cannot be read; please tell a wizard.\n");
        destruct(this_object());
        return;
    }
    password = 0;
    exec(body, this_object());
    body->enter_world(is_new);
    destruct(this_object());
}

// The call_out of logon: the login took longer than LOGIN_TIMEOUT.
void time_out() {
    write("\nTime is up; come back when you are ready.\n");
    destruct(this_object());
}

// A connection lost during the login leaves nothing behind.
void net_dead() { destruct(this_object()); }
