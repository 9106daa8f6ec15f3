// The efun layer's service to the evaluator: its dispatch table and the
// bodies of the instructions it owns.
#pragma once

// Points the evaluator's efun_table at the handlers of this build and fills
// the evaluator's hooks for the efun layer's instructions ("sscanf",
// "parse_command").
void install_efun_hooks();
// Start-up check, after the identifier table is built, that every efun of
// the prototype table compiles and dispatches: its name resolves to its own
// prototype and its instruction (an alias's: its target's) has a slot in
// the dispatch table. Returns the fault, or null.
const char *check_efun_table();
