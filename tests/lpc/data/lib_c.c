// A second base program.
string from_c() { return "c"; }
