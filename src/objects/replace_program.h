// replace_program: an object asks to run one of its inherited programs in
// place of its own; the change is made at the start of the next backend
// cycle, moving the variables the inherited program uses to the front.
#pragma once

struct object_t;
struct program_t;

// One pending replacement.
struct replace_ob_t {
    object_t *ob;
    program_t *new_prog;
    int var_offset;  // first variable of new_prog's block in ob
    replace_ob_t *next;
};
extern replace_ob_t *obj_list_replace;

// Records the replacement of the current object's program by its inherited
// program `name`; raises the errors of replace_program().
void request_replace_program(const char *name);
// Performs and empties the pending replacements.
void replace_programs();
