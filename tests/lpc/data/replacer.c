// Asks for its program to be replaced by one it inherits.
inherit "/data/rp_pad";
inherit "/data/rp_base";

string which() { return "replacer"; }
mixed try_replace(string name) { return catch(replace_program(name)); }
