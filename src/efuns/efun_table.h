// The efun layer's service to the evaluator: its dispatch table and the
// bodies of the instructions it owns.
#pragma once

// Points the evaluator's efun_table at the handlers of this build and fills
// the evaluator's hooks for the efun layer's instructions ("sscanf",
// "parse_command").
void install_efun_hooks();
