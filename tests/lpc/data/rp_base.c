// The program a replacer asks to run instead of its own.
string x;
void set_x(string s) { x = s; }
string which() { return "base " + x; }
