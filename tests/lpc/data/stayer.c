// Has no move_or_destruct: it goes down with its environment.
inherit "/data/movable";
