// Records the order in which users' "rec" commands ran.

string *seen = ({ });

void add(string what) { seen += ({ what }); }
string order() { return implode(seen, " "); }
