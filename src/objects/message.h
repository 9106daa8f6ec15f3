// Text for objects: delivery to one object (its connection, or catch_tell
// for others) and the messages addressed by place: say, tell_room, shout,
// write and message.
#pragma once

struct object_t;
struct svalue_t;

// Longest text the message routines accept (__LARGEST_PRINTABLE_STRING__).
constexpr int LARGEST_PRINTABLE_STRING = 8192;

// Raises "Printable strings limited to length of 8192.\n" for a longer text.
void check_legal_string(const char *text);
// Gives text to ob: through the connection of an interactive object, else
// through its catch_tell. Nothing for a null or destructed ob.
void tell_object(object_t *ob, const char *text);
// catch_tell(text) in ob.
void tell_npc(object_t *ob, const char *text);
// The say efun: text to the living and interactive objects around the
// speaker (the command giver, or the current object) and inside it, except
// those in `excluded` (an object, an array, or null).
void say(const char *text, const svalue_t *excluded);
// The tell_room efun: text to the living and interactive objects in room
// that are not in `excluded` (an array, or null).
void tell_room(object_t *room, const char *text, const svalue_t *excluded);
// Text to every living object that has an environment, except the command
// giver.
void shout_string(const char *text);
// The write efun: the printed form of v to the command giver (or, without
// one, to the current object when it is a shadow); nothing without a
// receiver.
void do_write(const svalue_t *v);
// The message efun: receive_message(cls, message) in each living or
// interactive target not excluded, and in those of the inventories of the
// other targets. A target 0 writes message to the command giver's
// connection.
void do_message(const svalue_t *cls, const svalue_t *message, const svalue_t *targets, const svalue_t *excluded);
