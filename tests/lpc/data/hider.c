// Hides itself (set_hide) and shows itself again on request; made with a
// name it is also a named living.
string name;

void create(string n) {
    name = n;
    if (!n) return;
    enable_commands();
    set_living_name(n);
}

string query_name() { return name; }
void hide(int on) { set_hide(on); }
void go(object dest) { move_object(dest); }
