// Overrides the function that its inherited pointer names.
inherit "/data/fp_base";
string who() { return "child"; }
