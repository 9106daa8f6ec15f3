// Finding an object by name or identity in an inventory: present.
#pragma once

struct object_t;
struct svalue_t;

// The present efun. `what` is an object or a name, optionally followed by a
// blank and a number n for the n-th object that answers to the name. With
// env, only env's inventory counts; without, the current object's
// inventory, its environment itself and the environment's inventory.
// Returns the object found, or null. Calls id() in the objects searched.
object_t *object_present(const svalue_t *what, object_t *env);
