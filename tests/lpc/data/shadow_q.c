// The first shadow on the bottom object.
inherit "/data/shadow_lib";

string who() { return "Q"; }
string deep() { return "Q"; }
string q_ask(object target) { return target->who(); }
