// The second shadow; it lacks deep(), so such calls pass down to Q.
inherit "/data/shadow_lib";

string who() { return "R"; }
string r_ask(object target) { return target->who(); }
