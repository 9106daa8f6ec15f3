// Tries to destruct another object from move_or_destruct.
inherit "/data/movable";

object victim;

void set_victim(object ob) { victim = ob; }
void move_or_destruct(object dest) { destruct(victim); }
