// Delivery of text to objects and the message routines that address
// objects by their place in the containment tree. The walks call LPC code
// (catch_tell, receive_message) between steps; an object stays allocated
// until the next backend pass even when destructed, and a walk ends when
// its current object got destructed.
#include "objects/message.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/net_hooks.h"
#include "objects/simulate.h"
#include "values/array.h"
#include "values/object.h"

object_net_hooks_t object_net_hooks;

// Room for the printed form of a number.
constexpr int NUMBER_TEXT_SIZE = 32;

void check_legal_string(const char *text) {
    if (strlen(text) > size_t(LARGEST_PRINTABLE_STRING))
        error("Printable strings limited to length of %d.\n", LARGEST_PRINTABLE_STRING);
}

void tell_npc(object_t *ob, const char *text) {
    copy_and_push_string(text);
    apply("catch_tell", ob, 1, ORIGIN_DRIVER);
}

void tell_object(object_t *ob, const char *text) {
    if (!ob || (ob->flags & O_DESTRUCTED)) return;
    if (ob->interactive) {
        if (object_net_hooks.add_message) object_net_hooks.add_message(ob, text);
        return;
    }
    tell_npc(ob, text);
}

static bool hears(const object_t *ob) { return (ob->flags & O_ENABLE_COMMANDS) || ob->interactive; }

// True when ob is the excluded object or an element of the excluded array.
static bool is_excluded(const object_t *ob, const svalue_t *excluded) {
    if (!excluded) return false;
    if (excluded->type == T_OBJECT) return excluded->u.ob == ob;
    if (excluded->type != T_ARRAY) return false;
    const array_t *a = excluded->u.arr;
    for (int i = 0; i < a->size; i++)
        if (a->item[i].type == T_OBJECT && a->item[i].u.ob == ob) return true;
    return false;
}

// Tells every hearing object of the list starting at `first` except `skip`
// and the excluded ones. Returns false when a receiver got destructed.
static bool tell_list(object_t *first, const object_t *skip, const char *text, const svalue_t *excluded) {
    for (object_t *ob = first; ob; ob = ob->next_inv) {
        if (ob == skip || !hears(ob) || is_excluded(ob, excluded)) continue;
        tell_object(ob, text);
        if (ob->flags & O_DESTRUCTED) return false;
    }
    return true;
}

// Puts the command giver back when a routine ends or unwinds.
struct giver_restore_t {
    object_t *giver;
    ~giver_restore_t() { command_giver = giver; }
};

void say(const char *text, const svalue_t *excluded) {
    check_legal_string(text);
    giver_restore_t restore{command_giver};
    if (hears(current_object)) command_giver = current_object;
    // A command giver destructed meanwhile is no origin: it is nowhere.
    bool giver_live = command_giver && !(command_giver->flags & O_DESTRUCTED);
    object_t *origin = giver_live ? command_giver : current_object;
    if (object_t *env = origin->super) {
        if (hears(env) && !is_excluded(env, excluded)) {
            tell_object(env, text);
            if (env->flags & O_DESTRUCTED) return;
        }
        if (!tell_list(origin->super ? origin->super->contains : nullptr, origin, text, excluded)) return;
    }
    tell_list(origin->contains, nullptr, text, excluded);
}

void tell_room(object_t *room, const char *text, const svalue_t *excluded) {
    tell_list(room->contains, nullptr, text, excluded);
}

void shout_string(const char *text) {
    check_legal_string(text);
    for (object_t *ob = obj_list; ob; ob = ob->next_all) {
        if (!(ob->flags & O_ENABLE_COMMANDS) || ob == command_giver || !ob->super) continue;
        tell_object(ob, text);
    }
}

// The printed form of v that write gives.
static void print_svalue_text(const svalue_t *v, std::string *out) {
    char number[NUMBER_TEXT_SIZE];
    switch (v->type) {
    case T_INT:
        snprintf(number, sizeof number, "%d", v->u.number);
        *out = number;
        return;
    case T_STRING:
        check_legal_string(v->u.string);
        *out = v->u.string;
        return;
    case T_FLOAT:
        snprintf(number, sizeof number, "%g", double(v->u.real));
        *out = number;
        return;
    case T_OBJECT:
        *out = std::string("OBJ(/") + v->u.ob->obname + ")";
        return;
    case T_ARRAY:
        *out = "<ARRAY>";
        return;
    case T_MAPPING:
        *out = "<MAPPING>";
        return;
    case T_FUNCTION:
        *out = "<FUNCTION>";
        return;
    case T_BUFFER:
        *out = "<BUFFER>";
        return;
    case T_INVALID:
        *out = "<NULL>";
        return;
    default:
        *out = "<UNKNOWN>";
        return;
    }
}

void do_write(const svalue_t *v) {
    object_t *receiver = command_giver;
    if (!receiver && current_object && current_object->shadowing) receiver = current_object;
    if (!receiver) return;
    while (receiver->shadowing) receiver = receiver->shadowing;
    if (v->type == T_STRING) {
        check_legal_string(v->u.string);
        tell_object(receiver, v->u.string);
        return;
    }
    std::string text;
    print_svalue_text(v, &text);
    tell_object(receiver, text.c_str());
}

// receive_message(cls, message) in ob when it hears and is not excluded.
static void message_to(object_t *ob, const svalue_t *cls, const svalue_t *message, const svalue_t *excluded) {
    if (!hears(ob) || is_excluded(ob, excluded)) return;
    push_some_svalues(cls, 1);
    push_some_svalues(message, 1);
    apply("receive_message", ob, 2, ORIGIN_DRIVER);
}

// One element of the targets: an object, or the name of a visible one.
static object_t *message_target(const svalue_t *v) {
    if (v->type == T_OBJECT) return v->u.ob;
    if (v->type != T_STRING) return nullptr;
    object_t *ob = find_object(v->u.string);
    return ob && object_visible(ob) ? ob : nullptr;
}

void do_message(const svalue_t *cls, const svalue_t *message, const svalue_t *targets, const svalue_t *excluded) {
    if (targets->type == T_INT) {
        // Only the number 0 stands for the command giver's connection.
        if (targets->u.number) bad_arg(3, F_MESSAGE);
        if (message->type != T_STRING) bad_argument(message, T_STRING, 2, F_MESSAGE);
        check_legal_string(message->u.string);
        if (command_giver && object_net_hooks.add_message) object_net_hooks.add_message(command_giver, message->u.string);
        return;
    }
    const svalue_t *list = targets;
    int count = 1;
    if (targets->type == T_ARRAY) {
        list = targets->u.arr->item;
        count = targets->u.arr->size;
    }
    for (int i = 0; i < count; i++) {
        object_t *ob = message_target(&list[i]);
        if (!ob || (ob->flags & O_DESTRUCTED)) continue;
        if (hears(ob)) {
            message_to(ob, cls, message, excluded);
            continue;
        }
        for (object_t *inner = ob->contains; inner; inner = inner->next_inv) {
            message_to(inner, cls, message, excluded);
            if (inner->flags & O_DESTRUCTED) break;
        }
    }
}
