// The master's valid_hide refuses this object (and its clones): it sees no
// hidden object and cannot hide itself.
inherit "/data/lister";
