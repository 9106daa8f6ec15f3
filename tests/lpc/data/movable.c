// Inherited by the objects the destruct tests move around.
void go(object dest) { move_object(dest); }
