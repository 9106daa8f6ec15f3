// The base of things that can be picked up: a name, the words it answers
// to, a short and a long description. An item moves itself (move_object
// only moves the object that calls it).

static string *ids = ({ });
static string short_text = "a thing";
static string long_text = "It looks ordinary.\n";

// What an item's create sets.
void set_ids(string *words) { ids = words; }
void set_short(string text) { short_text = text; }
void set_long(string text) { long_text = text; }

// What present(), the commands and the player object ask of an item.
int id(string word) { return member_array(word, ids) >= 0; }
string short() { return short_text; }
string long() { return long_text; }
int query_get() { return 1; }

// Moves the item into dest (an object or a file name); 1.
int move(mixed dest) {
    move_object(dest);
    return 1;
}
