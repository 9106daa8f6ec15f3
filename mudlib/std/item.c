// The base of things that can be picked up: a name, the words it answers
// to, a short and a long description. An item moves itself (move_object
// only moves the object that calls it).

static string *ids = ({ });
static string short_text = "a thing";
static string long_text = "It looks ordinary.\n";

void set_ids(string *words) { ids = words; }
void set_short(string text) { short_text = text; }
void set_long(string text) { long_text = text; }

int id(string word) { return member_array(word, ids) >= 0; }
string short() { return short_text; }
string long() { return long_text; }
int query_get() { return 1; }

int move(mixed dest) {
    move_object(dest);
    return 1;
}
