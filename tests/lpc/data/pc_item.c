// A thing parse_command can name. The tests set its three word lists and
// read how often each was asked for; a hook set by a test runs inside the
// apply of one list before the list is given.
inherit "/data/movable";

private mixed ids, plurals, adjectives;
private mapping asked = ([ ]), hooks = ([ ]);

void set_words(mixed i, mixed p, mixed a) {
    ids = i;
    plurals = p;
    adjectives = a;
}
// list is "id", "plural" or "adjective"; hook gets this object.
void set_hook(string list, function hook) { hooks[list] = hook; }
int query_asked(string list) { return asked[list]; }
int query_asked_total() { return asked["id"] + asked["plural"] + asked["adjective"]; }
void make_living() { enable_commands(); }
void name_me(string name) { set_living_name(name); }

private mixed answer(string list, mixed value) {
    asked[list]++;
    if (hooks[list]) evaluate(hooks[list], this_object());
    return value;
}
mixed parse_command_id_list() { return answer("id", ids); }
mixed parse_command_plural_id_list() { return answer("plural", plurals); }
mixed parse_command_adjectiv_id_list() { return answer("adjective", adjectives); }
