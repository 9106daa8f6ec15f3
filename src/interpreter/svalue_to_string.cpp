// The general value printer behind sprintf's "%O". Each level keeps a
// reference to the value it prints (and a mapping its entries), because the
// master's object_name apply, called for every object, may change or free
// anything reachable from LPC.
#include "interpreter/svalue_to_string.h"

#include <cstdio>
#include <vector>

#include "interpreter/funptr.h"
#include "values/object.h"
#include "values/array.h"
#include "values/mapping.h"

// Prints a value by recursive descent into one growing string. Arrays and classes go through
// print_items, mappings through a snapshot of their entries, and each nested call adds
// INDENT_STEP, which bounds the depth. The limit is tested on entry and between elements, so the
// text can pass it before the recursion unwinds. Bound arguments of a function pointer come back
// into the printer through a plain callback, with their indentation and limit passed in file-level
// variables.
svalue_print_hooks_t svalue_print_hooks;
bool in_object_name_apply;

namespace {

// Indentation step of nested elements.
constexpr int INDENT_STEP = 2;

// A counted copy of a value, released when the printing of it is done.
struct held_t {
    svalue_t v;
    explicit held_t(const svalue_t *src) { assign_svalue_no_free(&v, src); }
    held_t(const held_t &) = delete;
    held_t &operator=(const held_t &) = delete;
    ~held_t() { free_svalue(&v, "svalue_to_string"); }
};

// Counted copies of a mapping's keys and values, in listing order.
struct held_entries_t {
    // An entry fills two neighbouring slots, the key at an even index and its value right after;
    // the printing loop steps by two and depends on this.
    std::vector<svalue_t> items;
    explicit held_entries_t(const mapping_t *m) {
        items.reserve(size_t(m->count) * 2);
        // table_size is the highest bucket index, not the number of buckets, so the walk starts at
        // it and includes 0.
        for (int b = m->table_size; b >= 0; b--) {
            for (const mapping_node_t *n = m->table[b]; n; n = n->next) {
                items.emplace_back();
                assign_svalue_no_free(&items.back(), &n->key);
                items.emplace_back();
                assign_svalue_no_free(&items.back(), &n->value);
            }
        }
    }
    held_entries_t(const held_entries_t &) = delete;
    held_entries_t &operator=(const held_entries_t &) = delete;
    ~held_entries_t() {
        for (svalue_t &v : items) free_svalue(&v, "svalue_to_string");
    }
};

// The indentation and limit for the bound arguments of a function pointer,
// which funptr_to_string prints through a plain callback.
int funptr_arg_indent;
size_t funptr_arg_limit;

void print_funptr_arg(const svalue_t *v, std::string *out) {
    svalue_to_string(v, out, funptr_arg_indent, false, true, funptr_arg_limit);
}

struct object_name_scope_t {
    object_name_scope_t() { in_object_name_apply = true; }
    ~object_name_scope_t() { in_object_name_apply = false; }
};

// Elements of an array or class value, one per line, then "\n".
void print_items(const array_t *a, std::string *out, int indent, size_t limit) {
    // The last element gets no comma, and the newline after the loop ends its line: the array of 1
    // and 2 printed at indent 0 gives "  1,\n  2\n" between the brackets.
    for (int i = 0; i < a->size && out->size() <= limit; i++) {
        bool last = i + 1 == a->size;
        svalue_to_string(&a->item[i], out, indent + INDENT_STEP, !last, false, limit);
    }
    out->append("\n");
}

}  // namespace

void svalue_to_string(const svalue_t *value, std::string *out, int indent, bool trailing_comma, bool no_indent,
                      size_t limit) {
    if (out->size() > limit) return;
    if (!no_indent) out->append(size_t(indent), ' ');
    // Starting from 0 in steps of two, indent 20 still prints and 22, the eleventh nested level,
    // becomes "...". This also ends the recursion for a container that holds itself.
    if (indent > SVALUE_PRINT_MAX_INDENT) {
        out->append("...");
        if (trailing_comma) out->append(",\n");
        return;
    }
    held_t held(value);
    const svalue_t *v = &held.v;
    char buf[64];
    switch (v->type) {
    case T_INVALID:
        out->append("T_INVALID");
        break;
    case T_LVALUE:
        out->append("lvalue: ");
        svalue_to_string(v->u.lvalue, out, indent + INDENT_STEP, false, true, limit);
        break;
    case T_INT:
        snprintf(buf, sizeof buf, "%d", v->u.number);
        out->append(buf);
        break;
    case T_FLOAT:
        snprintf(buf, sizeof buf, "%g", double(v->u.real));
        out->append(buf);
        break;
    case T_STRING:
        out->append("\"").append(v->u.const_string, svalue_strlen(v)).append("\"");
        break;
    case T_OBJECT: {
        object_t *ob = v->u.ob;
        // A destructed object prints like the number 0, and the hook is not called for it.
        if (ob->flags & O_DESTRUCTED) {
            out->append("0");
            break;
        }
        out->append(ob->obname);
        if (svalue_print_hooks.object_name) {
            object_name_scope_t scope;
            svalue_print_hooks.object_name(ob, out);
        }
        break;
    }
    case T_ARRAY: {
        const array_t *a = v->u.arr;
        if (!a->size) {
            out->append("({ })");
            break;
        }
        snprintf(buf, sizeof buf, "({ /* sizeof() == %d */\n", a->size);
        out->append(buf);
        print_items(a, out, indent, limit);
        out->append(size_t(indent), ' ').append("})");
        break;
    }
    case T_CLASS: {
        const array_t *a = v->u.arr;
        snprintf(buf, sizeof buf, "CLASS( %d element%s\n", a->size, a->size == 1 ? "" : "s");
        out->append(buf);
        // The header already ended its line, so calling print_items for an empty class would add a
        // blank one.
        if (a->size) print_items(a, out, indent, limit);
        out->append(size_t(indent), ' ').append(" )");
        break;
    }
    case T_MAPPING: {
        const mapping_t *m = v->u.map;
        if (!m->count) {
            out->append("([ ])");
            break;
        }
        snprintf(buf, sizeof buf, "([ /* sizeof() == %u */\n", m->count);
        out->append(buf);
        // The snapshot has to exist before the first key prints: the hook may add or delete
        // entries, and a direct walk could then stand on a freed node.
        held_entries_t entries(m);
        for (size_t i = 0; i + 1 < entries.items.size() && out->size() <= limit; i += 2) {
            // The key is indented and the value follows on its line, always with ",\n", even for
            // the last entry. At indent 0 a mapping of 1 to 2 gives "  1 : 2,\n" between its
            // brackets.
            svalue_to_string(&entries.items[i], out, indent + INDENT_STEP, false, false, limit);
            out->append(" : ");
            svalue_to_string(&entries.items[i + 1], out, indent + INDENT_STEP, true, true, limit);
        }
        out->append(size_t(indent), ' ').append("])");
        break;
    }
    case T_FUNCTION: {
        // A bound argument can itself be a function pointer, whose printing overwrites both
        // variables. A pointer at indent 0 sets 2 for its arguments, and one among these sets 4;
        // restoring brings back 2 for the arguments still to come.
        int saved_indent = funptr_arg_indent;
        size_t saved_limit = funptr_arg_limit;
        funptr_arg_indent = indent + INDENT_STEP;
        funptr_arg_limit = limit;
        funptr_to_string(v->u.fp, out, print_funptr_arg);
        funptr_arg_indent = saved_indent;
        funptr_arg_limit = saved_limit;
        break;
    }
    case T_BUFFER:
        out->append("<buffer>");
        break;
    default:
        out->append("!ERROR: GARBAGE SVALUE!");
        break;
    }
    if (trailing_comma) out->append(",\n");
}
