// The smallest saved object: a zero and a string.
int a;
string s;

void set(string text) { s = text; }
varargs int save(string file, int zeros) { return save_object(file, zeros); }
