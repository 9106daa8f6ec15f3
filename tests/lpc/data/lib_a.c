// A base program for the inheritance listings.
string from_a() { return "a"; }
