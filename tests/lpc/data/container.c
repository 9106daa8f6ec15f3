// Something other objects are put into.
inherit "/data/movable";
