// The line editor's efuns: ed starts a session for an interactive command
// giver, in_edit names the file an object's user is editing.
#include <string>

#include "editor/ed.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/object.h"

// A string argument's text, or null for anything else.
static const char *string_or_null(const svalue_t *v) { return v->type == T_STRING ? v->u.string : nullptr; }

// ed(), ed(file), ed(file, exit_fn), ed(file, exit_fn, restricted),
// ed(file, write_fn, exit_fn), ed(file, write_fn, exit_fn, restricted).
void f_ed() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    if (command_giver && !(command_giver->flags & O_DESTRUCTED) && command_giver->interactive) {
        const char *file = num_arg > 0 ? string_or_null(&arg[0]) : nullptr;
        const char *write_fn = nullptr, *exit_fn = nullptr;
        int restricted = 0;
        if (num_arg == 2 || (num_arg == 3 && arg[2].type == T_INT)) {
            exit_fn = string_or_null(&arg[1]);
            if (num_arg == 3) restricted = arg[2].u.number;
        } else if (num_arg >= 3) {
            write_fn = string_or_null(&arg[1]);
            exit_fn = string_or_null(&arg[2]);
            if (num_arg == 4) restricted = arg[3].u.number;
        }
        ed_start(file, write_fn, exit_fn, restricted, current_object);
    }
    pop_n_elems(num_arg);
}

void f_in_edit() {
    std::string name;
    bool editing = sp->type == T_OBJECT && ed_file_name(sp->u.ob, &name);
    pop_stack();
    if (editing) copy_and_push_string(name.c_str());
    else push_number(0);
}
