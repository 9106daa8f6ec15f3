// Inherits lib_a.
inherit "/data/lib_a";
string from_b() { return "b"; }
