// Defines a function that the shadowed object declares nomask.
inherit "/data/shadow_lib";

string fixed() { return "N"; }
