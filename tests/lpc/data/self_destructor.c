// Destructs itself, with whatever it holds, from move_or_destruct.
inherit "/data/movable";

void move_or_destruct(object dest) { destruct(this_object()); }
