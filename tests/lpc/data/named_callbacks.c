// Functions that the callback tests name by string in another object.
int is_odd(int x) { return x % 2; }
static int hidden_is_odd(int x) { return x % 2; }
int destruct_self(int x) { destruct(this_object()); return 1; }
