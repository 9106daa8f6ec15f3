// What the master's compile_object hands out for names under /virtual/.
string where;

void set_where(string s) { where = s; }
string query_where() { return where; }
