// The base of things that can be picked up: the nouns and adjectives it
// answers to (for present() and parse_command), a short and a long
// description. An item moves itself (move_object moves only its caller).

static string *nouns = ({ });
static string *adjectives = ({ });
static string short_text = "a thing";
static string long_text = "It looks ordinary.\n";

// What an item's create sets.
void set_nouns(string *words) { nouns = words; }
void set_adjectives(string *words) { adjectives = words; }
void set_short(string text) { short_text = text; }
void set_long(string text) { long_text = text; }

// present() asks with a noun, or with an adjective and a noun.
int id(string word) {
    string adjective, noun;
    if (member_array(word, nouns) >= 0) return 1;
    return sscanf(word, "%s %s", adjective, noun) == 2 && member_array(adjective, adjectives) >= 0 &&
           member_array(noun, nouns) >= 0;
}

// parse_command's words for this item (it derives the plurals).
string *parse_command_id_list() { return nouns; }
string *parse_command_adjectiv_id_list() { return adjectives; }

// What the commands and the player object ask of an item.
string short() { return short_text; }
string long() { return long_text; }
int query_get() { return 1; }

// Moves the item into dest (an object or a file name); 1.
int move(mixed dest) {
    move_object(dest);
    return 1;
}
