// Moves to where it is sent when its environment is destructed.
inherit "/data/movable";

void move_or_destruct(object dest) {
    if (dest) move_object(dest);
}
