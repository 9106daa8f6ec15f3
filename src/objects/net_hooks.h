// What the object layer asks of the connection layer above it: command
// bindings and connections die with the objects they belong to, and
// interactive objects receive text through their connection. Each entry is
// null until the network installs it.
#pragma once

struct object_t;

struct object_net_hooks_t {
    // Removes from owner's binding list every binding whose object is ob.
    void (*remove_sent)(object_t *ob, object_t *owner);
    // Frees every binding of ob's own list.
    void (*free_sentences)(object_t *ob);
    // Closes ob's connection; `destructed` skips net_dead.
    void (*remove_interactive)(object_t *ob, int destructed);
    // Queues text on ob's connection.
    void (*add_message)(object_t *ob, const char *text);
    // Closes the LPC sockets ob owns, without callbacks.
    void (*close_referencing_sockets)(object_t *ob);
};
extern object_net_hooks_t object_net_hooks;

// The hooks as inline calls that do nothing while an entry is unset.
inline void hook_remove_sent(object_t *ob, object_t *owner) {
    if (object_net_hooks.remove_sent) object_net_hooks.remove_sent(ob, owner);
}
