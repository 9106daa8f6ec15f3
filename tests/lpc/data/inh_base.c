// A base program that inherits() finds in /data/inh_child, also after it was
// compiled again.
int base() { return 1; }
