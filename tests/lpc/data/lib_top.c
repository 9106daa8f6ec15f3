// Inherits two programs, one of which inherits a third.
inherit "/data/lib_b";
inherit "/data/lib_c";

int counter;
static int hidden_top() { return 1; }
int bump() { return ++counter; }
void create() { counter = 10; }
