// Tom the innkeeper. He is living, so say() reaches him (catch_tell); his
// heart beat runs only while players are in his room, and his greeting and
// the beer he pours come a moment later through call_out.

// Heart beats between two of his idle doings.
#define IDLE_BEATS 10
#define GREET_DELAY 1
#define POUR_DELAY 2
#define IDLE_DOINGS ({ "Tom polishes a glass.\n", "Tom hums an old sea shanty.\n", "Tom wipes the bar.\n" })

static int beats;
static int next_doing;

// Living from the start, so that say() and the rooms' init reach him.
void create() { enable_commands(); }

// How present() and look know him.
string *parse_command_id_list() { return ({ "tom", "innkeeper", "keeper" }); }
int id(string word) { return member_array(word, parse_command_id_list()) >= 0; }
string short() { return "Tom the innkeeper"; }
string long() { return "A broad man in a leather apron, with a cloth over his shoulder.\n"; }

// Moves him into dest (the tavern's reset and the clone command use it); 1.
int move(mixed dest) {
    move_object(dest);
    return 1;
}

// Tells everyone else in his room.
static void tell_here(string text) {
    if (environment()) tell_room(environment(), text, ({ this_object() }));
}

// Whether any player stands in the room.
static int players_here() {
    if (!environment()) return 0;
    foreach (object ob in all_inventory(environment()))
        if (interactive(ob)) return 1;
    return 0;
}

// A living thing came in: wake up, and greet it if it is a player.
void init() {
    object who = this_player();
    if (!who || !interactive(who)) return;
    if (!query_heart_beat()) {
        beats = 0;
        set_heart_beat(1);
    }
    call_out("greet", GREET_DELAY, who);
}

// The call_out of init: welcome who, if still here.
void greet(object who) {
    if (who && environment(who) == environment())
        tell_here("Tom says: Welcome to the Rusty Anchor, " + who->query_name() + "!\n");
}

// Every heart beat while players are here; with nobody left it stops.
void heart_beat() {
    if (!players_here()) {
        set_heart_beat(0);
        return;
    }
    if (++beats % IDLE_BEATS) return;
    tell_here(IDLE_DOINGS[next_doing]);
    next_doing = (next_doing + 1) % sizeof(IDLE_DOINGS);
}

// Somebody said something here: a word about beer gets one poured.
void catch_tell(string text) {
    string who, what;
    if (sscanf(text, "%s says: %s", who, what) == 2 && strsrch(lower_case(what), "beer") >= 0)
        call_out("pour", POUR_DELAY, who);
}

// The call_out of catch_tell.
void pour(string who) { tell_here("Tom pours a foaming beer and slides it over to " + who + ".\n"); }
