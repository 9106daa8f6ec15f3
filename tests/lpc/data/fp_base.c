// Inherited by fp_child: a pointer to a function that the child overrides.
string who() { return "base"; }
function get_fp() { return (: who :); }
string direct() { return who(); }
