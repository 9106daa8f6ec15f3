// Inherits itself: loading fails.
inherit "/data/self_inherit";
