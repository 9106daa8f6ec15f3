// Simulated efuns of the test mudlib; t/simul_efun.c calls them.
string simul_twice(string s) { return s + s; }

int simul_args(int a, int b) { return a * 10 + b; }

string simul_origin() { return origin(); }

mixed simul_replace() { return catch(replace_program("/secure/nothing")); }
