// Release of the records that values point to but that higher layers own
// (an object's program and name, a function pointer's program holds), and
// the read-back of a program that the swap file holds. Each entry is
// installed at start-up by the layer that owns the record.
#pragma once

struct object_t;
struct funptr_t;

struct value_hooks_t {
    // Frees an object whose count reached zero (objects layer); `tag` names
    // the releasing site. The object must be destructed.
    void (*dealloc_object)(object_t *ob, const char *tag);
    // Frees a function pointer whose count reached zero: the owner, the
    // bound arguments, its program holds and the record (evaluator).
    void (*dealloc_funp)(funptr_t *fp);
    // Reads the program of an object with O_SWAPPED back from the swap file
    // into ob->prog and clears the flag (objects layer); a failed read ends
    // the process.
    void (*load_ob_from_swap)(object_t *ob);
};
extern value_hooks_t value_hooks;
