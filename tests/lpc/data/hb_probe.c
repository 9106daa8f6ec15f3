// Heart-beat probe: counts its heart beats, and in each one can switch
// itself off, destruct another object once, or fail. With a clock object it
// also records the clock's count at each of its beats.
int count;
int *seen = ({ });
object clock;
string action;
object target;

void start(int interval) { set_heart_beat(interval); }
void set_clock(object c) { clock = c; }
void set_action(string a, object t) {
    action = a;
    target = t;
}
int query_count() { return count; }
int *query_seen() { return seen; }

void heart_beat() {
    count++;
    if (clock) seen += ({ clock->query_count() });
    if (action == "off") set_heart_beat(0);
    if (action == "destruct" && target) {
        destruct(target);
        action = 0;
    }
    if (action == "fail") error("probe heart beat broke\n");
}
