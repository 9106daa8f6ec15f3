// The efun layer's service to the evaluator: its dispatch table.
#pragma once

// Points the evaluator's efun_table at the handlers of this build.
void install_efun_hooks();
