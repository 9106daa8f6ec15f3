// Defines nothing of its own but create (a prototype and the variable
// initialiser do not count): replaceable by its inherited program.
inherit "/data/lib_a";

int x = 1;
void later();
void create() { x = 2; }
