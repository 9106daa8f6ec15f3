// Variables of its own after inherited ones, reached by name through
// fetch_variable and store_variable, and a function whose calls are
// counted.
inherit "/data/var_base";

string name;
static object *seen;
float ratio;

mixed get(string var) { return fetch_variable(var); }
void set(string var, mixed value) { store_variable(var, value); }
int tick() { return 1; }
