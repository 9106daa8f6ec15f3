// present: objects answer to names through their id apply, asked in
// inventory order with a fresh copy of the name each time.
#include "objects/present.h"

#include <climits>
#include <cstring>
#include <string>

#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "values/object.h"

// True when ob's id answers something other than the number 0 to name; a
// missing id counts as no.
static bool answers_to(object_t *ob, const char *name) {
    copy_and_push_string(name);
    svalue_t *ret = apply("id", ob, 1, ORIGIN_DRIVER);
    return ret && !(ret->type == T_INT && ret->u.number == 0);
}

// Splits "name N" into the name and N (1 when there is no number).
static std::string split_count(const char *text, int *count) {
    *count = 1;
    const char *blank = strrchr(text, ' ');
    if (!blank || !blank[1]) return text;
    long n = 0;
    for (const char *p = blank + 1; *p; p++) {
        if (*p < '0' || *p > '9') return text;
        if (n < INT_MAX) n = n * 10 + (*p - '0');
    }
    *count = n > INT_MAX ? INT_MAX : (n < 1 ? 1 : int(n));
    return std::string(text, size_t(blank - text));
}

// The count-th object from `first` on that answers to name, or null; also
// null when an id call destructed the object it asked.
static object_t *find_by_name(object_t *first, const std::string &name, int count) {
    for (object_t *ob = first; ob; ob = ob->next_inv) {
        bool yes = answers_to(ob, name.c_str());
        if (ob->flags & O_DESTRUCTED) return nullptr;
        if (yes && --count == 0) return ob;
    }
    return nullptr;
}

object_t *object_present(const svalue_t *what, object_t *env) {
    if (env) {
        if (env->flags & O_DESTRUCTED) return nullptr;
        if (what->type == T_OBJECT) return what->u.ob->super == env ? what->u.ob : nullptr;
        int count;
        std::string name = split_count(what->u.string, &count);
        return find_by_name(env->contains, name, count);
    }
    object_t *me = current_object;
    if (!me || (me->flags & O_DESTRUCTED)) return nullptr;
    if (what->type == T_OBJECT) {
        object_t *ob = what->u.ob;
        if (ob->super == me || (ob->super && ob->super == me->super)) return ob;
        return nullptr;
    }
    int count;
    std::string name = split_count(what->u.string, &count);
    if (object_t *found = find_by_name(me->contains, name, count)) return found;
    object_t *outer = me->super;
    if (!outer || (me->flags & O_DESTRUCTED)) return nullptr;
    bool yes = answers_to(outer, what->u.string);
    if (outer->flags & O_DESTRUCTED) return nullptr;
    if (yes) return outer;
    return find_by_name(outer->contains, name, count);
}
