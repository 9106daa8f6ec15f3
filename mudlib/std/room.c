// The base of every room: a title, a description, exits that init binds as
// verbs for whoever enters, and the things that reset puts back when they
// are gone. A room sets itself up in setup().

#define SHORT_DIRECTIONS ([ "north": "n", "south": "s", "east": "e", "west": "w", "up": "u", "down": "d" ])
#define LONG_DIRECTIONS ([ "n": "north", "s": "south", "e": "east", "w": "west", "u": "up", "d": "down" ])

static string title = "Nowhere";
static string description = "Nothing to see.\n";
static string *exit_order = ({ });
static mapping exits = ([ ]);     // direction: room file
static mapping resets = ([ ]);    // id of a thing: the file it is cloned from

// Each room sets its title, description, exits and resets here.
void setup() { }
void reset();

// A new room: set up, then filled by its first reset.
void create() {
    setup();
    reset();
}

// Puts back every thing that is no longer here.
void reset() {
    foreach (string word, string file in resets)
        if (!present(word)) clone_object(file)->move(this_object());
}

// What setup calls.
void set_title(string text) { title = text; }
void set_description(string text) { description = text; }

void add_exit(string direction, string room) {
    if (!exits[direction]) exit_order += ({ direction });
    exits[direction] = room;
}

// Keeps one copy of file here; reset clones a new one when none answers to word.
void add_reset(string word, string file) { resets[word] = file; }

// What the look command and the player object ask of a room.
string query_title() { return title; }
string query_description() { return description; }
string *query_exits() { return exit_order; }
string query_exit(string direction) { return exits[direction]; }

// Binds each exit, and its one-letter form, for the living thing that came in.
void init() {
    foreach (string direction in exit_order) {
        add_action("do_exit", direction);
        if (SHORT_DIRECTIONS[direction]) add_action("do_exit", SHORT_DIRECTIONS[direction]);
    }
}

// The action of every exit: the verb names the direction; 0 when there is
// no such exit here, so that the command goes on to the next action.
int do_exit(string arg) {
    string direction = LONG_DIRECTIONS[query_verb()] || query_verb();
    string room = exits[direction];
    if (!room) return 0;
    return this_player()->move_player(room, direction);
}
