// A would-be shadow that can be put inside another object.
inherit "/data/shadow_lib";
inherit "/data/movable";
