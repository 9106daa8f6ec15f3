// Inherits a file that does not exist: loading fails.
inherit "/data/nowhere";
