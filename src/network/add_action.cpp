// Bindings and the living state. A living object's list holds the verbs of
// itself, its environment, its inventory and the objects beside it; each
// object adds its own in init, which the driver calls whenever objects
// meet, and the removal on every parting keeps the list's object pointers
// valid.
#include "network/add_action.h"

#include <cstring>

#include "core/error.h"
#include "interpreter/apply.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "network/sentence.h"
#include "network/user_parser.h"
#include "values/array.h"
#include "values/object.h"

// Fields of one commands() entry.
constexpr int COMMANDS_ENTRY_SIZE = 4;

static bool is_living(const object_t *ob) { return ob->flags & O_ENABLE_COMMANDS; }

// True when ob may bind verbs for giver: it is the giver, its environment,
// inside it, or beside it.
static bool near_giver(const object_t *ob, const object_t *giver) {
    return ob == giver || ob == giver->super || ob->super == giver || (ob->super && ob->super == giver->super);
}

void add_action(const svalue_t *function, const char *verb, int flags) {
    if (current_object->flags & O_DESTRUCTED) return;
    object_t *ob = current_object;
    if (ob->shadowing) {
        while (ob->shadowing) ob = ob->shadowing;
        if (function->type == T_STRING && is_static(function->u.string, ob)) return;
    }
    if (!command_giver || (command_giver->flags & O_DESTRUCTED)) return;
    if (!near_giver(ob, command_giver)) return;
    sentence_t *s = alloc_sentence();
    if (function->type == T_STRING) {
        s->function.name = make_shared_string(function->u.string);
        s->flags = flags & (V_SHORT | V_NOSPACE);
    } else {
        s->function.fp = function->u.fp;
        s->function.fp->ref++;
        s->flags = (flags & (V_SHORT | V_NOSPACE)) | V_FUNCTION;
    }
    s->ob = ob;
    s->verb = make_shared_string(verb);
    s->next = command_giver->sent;
    command_giver->sent = s;
}

int remove_action(const char *function, const char *verb) {
    object_t *owner = command_giver ? command_giver : current_object;
    for (sentence_t **link = &owner->sent; *link; link = &(*link)->next) {
        sentence_t *s = *link;
        if (s->ob != current_object || (s->flags & V_FUNCTION) || !s->verb) continue;
        if (strcmp(s->function.name, function) != 0 || strcmp(s->verb, verb) != 0) continue;
        *link = s->next;
        free_sentence(s);
        illegal_sentence_action = ILLEGAL_AFTER_REMOVE_ACTION;
        return 1;
    }
    return 0;
}

// Calls ob's init with `giver` as command giver.
static void init_with(object_t *ob, object_t *giver) {
    command_giver = giver;
    apply("init", ob, 0, ORIGIN_DRIVER);
}

// The introductions of a newly living object to what surrounds it.
static void introduce_living(object_t *me) {
    if (object_t *env = me->super) {
        if (is_living(env)) init_with(me, env);
        init_with(env, me);
        for (object_t *s = env->contains, *next; s; s = next) {
            next = s->next_inv;
            if (s == me) continue;
            init_with(s, me);
            if (s->flags & O_DESTRUCTED) error("An object was destructed at call of init()\n");
            if (is_living(s)) init_with(me, s);
        }
    }
    for (object_t *i = me->contains, *next; i; i = next) {
        next = i->next_inv;
        init_with(me, i);
        init_with(i, me);
    }
}

// Removes the bindings between a living object and its surroundings.
static void part_from_surroundings(object_t *me) {
    if (object_t *env = me->super) {
        remove_sent(me, env);
        remove_sent(env, me);
        for (object_t *s = env->contains; s; s = s->next_inv) {
            if (s != me) remove_sent(me, s);
            remove_sent(s, me);
        }
    }
    for (object_t *i = me->contains; i; i = i->next_inv) {
        remove_sent(i, me);
        remove_sent(me, i);
    }
}

void enable_commands(int flag) {
    object_t *me = current_object;
    if (me->flags & O_DESTRUCTED) return;
    if (flag) {
        me->flags |= O_ENABLE_COMMANDS;
        command_giver = me;
        introduce_living(me);
        command_giver = me;
        return;
    }
    if (is_living(me)) part_from_surroundings(me);
    me->flags &= ~O_ENABLE_COMMANDS;
    command_giver = nullptr;
}

static void set_shared_string(svalue_t *v, char *shared) {
    v->type = T_STRING;
    v->subtype = STRING_SHARED;
    v->u.raw = 0;
    v->u.string = ref_string(shared);
}

array_t *commands(object_t *ob) {
    int n = 0;
    for (sentence_t *s = ob->sent; s && s->verb && n < array_size_max(); s = s->next) n++;
    array_t *list = allocate_empty_array(n);
    sentence_t *s = ob->sent;
    for (int i = 0; i < n; i++, s = s->next) {
        array_t *entry = allocate_array(COMMANDS_ENTRY_SIZE);
        set_shared_string(&entry->item[0], s->verb);
        entry->item[1] = make_int_svalue(s->flags);
        entry->item[2].type = T_OBJECT;
        entry->item[2].u.ob = s->ob;
        add_ref(s->ob, "commands");
        if (s->flags & V_FUNCTION) {
            entry->item[3].type = T_STRING;
            entry->item[3].subtype = STRING_CONSTANT;
            entry->item[3].u.const_string = "<function>";
        } else {
            set_shared_string(&entry->item[3], s->function.name);
        }
        list->item[i].type = T_ARRAY;
        list->item[i].subtype = 0;
        list->item[i].u.raw = 0;
        list->item[i].u.arr = entry;
    }
    return list;
}
