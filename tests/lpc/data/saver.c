// An object whose variables the save tests write and read: inherited ones,
// a static inherit, static and plain variables of every kind.
inherit "/data/save_base";
static inherit "/data/save_hidden";

int a;
string s;
mixed m;
static int st;
float f;
object o;

void set_values(int new_a, string new_s, mixed new_m, int new_st, float new_f, object new_o) {
    a = new_a;
    s = new_s;
    m = new_m;
    st = new_st;
    f = new_f;
    o = new_o;
}
void set_hidden(int n) { hidden_count = n; }
mixed *query_values() { return ({ a, s, m, st, f, o }); }
int query_hidden() { return hidden_count; }
// Whether each of a, s, m is the undefined zero.
int *undefined_values() { return ({ undefinedp(a), undefinedp(s), undefinedp(m) }); }

varargs int save(string file, int zeros) { return save_object(file, zeros); }
varargs int restore(string file, int keep) { return restore_object(file, keep); }
int save_after_destruct(string file) {
    destruct(this_object());
    return save_object(file);
}
