// A shadow that replaces its program.
inherit "/data/rp_base";
inherit "/data/shadow_lib";

string which() { return "replacing shadow"; }
mixed try_replace(string name) { return catch(replace_program(name)); }
