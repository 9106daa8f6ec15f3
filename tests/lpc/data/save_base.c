// The inherited part of /data/saver: its variables come first in a save.
int x;
static int quiet;
string name;

void set_base(int new_x, int new_quiet, string new_name) {
    x = new_x;
    quiet = new_quiet;
    name = new_name;
}
mixed *query_base() { return ({ x, quiet, name }); }
