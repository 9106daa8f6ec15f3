// Putting the evaluator and object state back to that of a driver that has
// just started: the state every test begins from.
#include "driver/driver_state.h"

#include "compiler/lex.h"
#include "driver/wiring.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/mapping.h"
#include "values/stralloc.h"

void reset_driver_state() {
    reset_machine(1);
    current_object = nullptr;
    previous_ob = nullptr;
    command_giver = nullptr;
    current_interactive = nullptr;
    current_prog = nullptr;
    max_cost = RESET_MAX_COST;
    eval_cost = max_cost;
    free_svalue(&catch_value, "reset_driver_state");
    catch_value = const0;
    current_error_context = nullptr;
    too_deep_error = 0;
    max_eval_error = 0;
    num_error = 0;
    num_mudlib_error = 0;
    max_string_length = RESET_MAX_STRING_LENGTH;
    max_array_size = RESET_MAX_ARRAY_SIZE;
    max_mapping_size = RESET_MAX_MAPPING_SIZE;
    max_buffer_size = RESET_MAX_BUFFER_SIZE;
    reset_lex_client();
    install_hooks();
}
