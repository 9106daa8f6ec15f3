// An object whose record, program and variables the diagnostic reports
// show.
int n = 3;
string s = "text";
mixed *list = ({ 1, "x" });
mapping table = ([ "k": 2 ]);
static float ratio = 0.5;
object self;

void create() { self = this_object(); }
void beat() { set_heart_beat(1); }
void heart_beat() { }
void go(object dest) { move_object(dest); }
