// sentence_t: one add_action binding in a living object's list, or the
// pending input_to/get_char callback of a connection. Records come from a
// pool and go back to it.
#pragma once

struct object_t;
struct funptr_t;

// Binding flags: bits 1 and 2 come from add_action's flag argument.
enum : int {
    V_SHORT = 1,     // the verb may be followed directly by more of the word
    V_NOSPACE = 2,   // the verb is a prefix; the rest of the command is the argument
    V_FUNCTION = 4,  // function holds a function pointer
};

union sentence_function_t {
    char *name;    // shared string
    funptr_t *fp;  // one reference
};

struct sentence_t {
    char *verb;        // shared string; null for an input_to callback
    sentence_t *next;  // next binding of the owner's list, newest first
    object_t *ob;      // object called; a binding holds no reference, a callback one
    sentence_function_t function;
    int flags;
};

// Allocated records and the pool of free ones.
extern int tot_alloc_sentence;
extern sentence_t *sent_free;

// A cleared record from the pool.
sentence_t *alloc_sentence();
// Releases the verb and the function (name or pointer) and returns the
// record to the pool. The object reference of a callback is the caller's.
void free_sentence(sentence_t *s);
// Removes from owner's list every binding whose object is ob; sets
// illegal_sentence_action to 2 when it removed any.
void remove_sent(object_t *ob, object_t *owner);
// Frees every binding of ob's own list (ob is being destructed, reloaded or
// freed); sets illegal_sentence_action to 2 when there were any, since a
// parser walk over that list cannot go on.
void free_sentences(object_t *ob);
