// Fills the hook tables of every layer, lowest layer's services first.
#include "driver/wiring.h"

#include "compiler/compiler.h"
#include "compiler/lex.h"
#include "core/process.h"
#include "driver/shutdown.h"
#include "editor/ed.h"
#include "efuns/efun_table.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "network/network_hooks.h"
#include "objects/object_hooks.h"
#include "objects/swap.h"
#include "scheduler/scheduler_hooks.h"

// Name and line of the file being compiled, for fatal-error reports.
static const char *compiling_file(int *line) {
    if (!compilation_in_progress || !current_file) return nullptr;
    *line = current_line;
    return current_file;
}

void install_hooks() {
    install_interpreter_hooks();
    install_object_hooks();
    install_swap_hooks();
    install_scheduler_hooks();
    install_network_hooks();
    install_editor_hooks();
    install_efun_hooks();
    error_hooks.compiling_file = compiling_file;
    process_hooks.shutdown = stop_driver;
}
