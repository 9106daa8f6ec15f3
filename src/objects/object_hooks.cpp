// The object layer's services to the layers below it: the release of
// object records, master applies for error reports, compile permissions and
// compile messages, loaded programs for inherits, objects found by name for
// the evaluator, the reset of the load counters after an error, and the
// master's names for printed objects.
#include "objects/object_hooks.h"

#include "compiler/compiler.h"
#include "compiler/lex.h"
#include "core/error.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "interpreter/svalue_to_string.h"
#include "objects/master.h"
#include "objects/object.h"
#include "objects/otable.h"
#include "objects/simulate.h"

static svalue_t *error_apply_master(const char *fun, int num_arg) {
    svalue_t *answer = apply_master_ob(fun, num_arg);
    return answer == APPLY_NO_MASTER ? nullptr : answer;
}

static void reset_object_error_state() {
    restrict_destruct = nullptr;
    num_objects_this_thread = 0;
}

// log_error(file, text) in the master; false when no master or no such
// apply took the message.
static bool master_log_error(const char *file, const char *text) {
    if (!master_ob) return false;
    share_and_push_string(file);
    copy_and_push_string(text);
    svalue_t *answer = safe_apply_master_ob("log_error", 2);
    return answer && answer != APPLY_NO_MASTER;
}

static int master_valid_override(const char *file, const char *efun_name, const char *main_file) {
    copy_and_push_string(file);
    copy_and_push_string(efun_name);
    copy_and_push_string(main_file);
    return master_allows(apply_master_ob("valid_override", 3), false);
}

static int master_valid_compile(const char *path) {
    copy_and_push_string(path);
    return master_allows(apply_master_ob("valid_compile", 1), false);
}

// The value printer's object name: the master's object_name answer, when it
// is a string, in parentheses and quotes after the object's name.
static void master_object_name(object_t *ob, std::string *out) {
    if (!master_ob) return;
    push_object(ob);
    svalue_t *answer = safe_apply_master_ob("object_name", 1);
    if (!answer || answer == APPLY_NO_MASTER || answer->type != T_STRING) return;
    out->append(" (\"").append(answer->u.const_string, svalue_strlen(answer)).append("\")");
}

// valid_save_binary: no master saves, a master without the apply does not.
static int master_valid_save_binary(const char *path) {
    if (!master_ob) return 1;
    copy_and_push_string(path);
    return master_allows(safe_apply_master_ob("valid_save_binary", 1), false);
}

// direct_run_binary: only a master that answers non-zero waives the dates.
static int master_direct_run_binary(const char *path) {
    if (!master_ob) return 0;
    copy_and_push_string(path);
    svalue_t *answer = safe_apply_master_ob("direct_run_binary", 1);
    return answer && answer != APPLY_NO_MASTER && master_allows(answer, false);
}

static program_t *loaded_program(const char *name) {
    object_t *ob = lookup_object_hash(name);
    return ob ? object_program(ob) : nullptr;
}

static object_t *find_visible_object(const char *name) {
    object_t *ob = find_object(name);
    return ob && object_visible(ob) ? ob : nullptr;
}

void install_object_hooks() {
    value_hooks.dealloc_object = dealloc_object;
    error_hooks.apply_master = error_apply_master;
    error_hooks.reset_error_state = reset_object_error_state;
    compiler_hooks.log_error = master_log_error;
    compiler_hooks.valid_override = master_valid_override;
    compiler_hooks.valid_compile = master_valid_compile;
    compiler_hooks.find_program = loaded_program;
    compiler_hooks.valid_save_binary = master_valid_save_binary;
    compiler_hooks.direct_run_binary = master_direct_run_binary;
    lex_client.valid_include = master_valid_compile;
    eval_hooks.find_visible_object = find_visible_object;
    svalue_print_hooks.object_name = master_object_name;
}
