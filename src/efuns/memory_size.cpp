// Byte figures of values and objects: a walk over a holder's values with an
// explicit stack (deep values cost no native stack) and a set of what was
// counted already (cycles end, shared parts count once).
#include "efuns/memory_size.h"

#include <climits>
#include <cstddef>

#include "bytecode/program.h"
#include "objects/object.h"
#include "values/array.h"
#include "values/buffer.h"
#include "values/funptr.h"
#include "values/mapping.h"
#include "values/object.h"
#include "values/stralloc.h"

// The figures of the value rules.
constexpr int64_t ARRAY_HEADER_BYTES = 4;
constexpr int64_t ARRAY_ELEMENT_BYTES = 8;
constexpr int64_t MAPPING_HEADER_BYTES = 16;
constexpr int64_t MAPPING_ENTRY_BYTES = 20;
constexpr int64_t BUFFER_HEADER_BYTES = 11;

// True the first time the walk meets the record at p.
static bool first_visit(value_memory_t *walk, const void *p) { return walk->seen.insert(p).second; }

static void add_items(value_memory_t *walk, const array_t *a) {
    walk->bytes += ARRAY_HEADER_BYTES + ARRAY_ELEMENT_BYTES * a->size;
    for (int i = 0; i < a->size; i++) walk->pending.push_back(&a->item[i]);
}

// Bytes of a function pointer record of its kind, bound arguments apart.
static int64_t funptr_record_bytes(const funptr_t *fp) {
    size_t kind_part = (fp->kind & FP_KIND_MASK) == FP_FUNCTIONAL ? sizeof(functional_t) : sizeof(uint16_t);
    return int64_t(offsetof(funptr_t, f) + kind_part);
}

static void add_one(value_memory_t *walk, const svalue_t *v) {
    switch (v->type) {
    case T_STRING:
        if (first_visit(walk, v->u.const_string)) walk->bytes += int64_t(svalue_strlen(v)) + 1;
        return;
    case T_ARRAY:
    case T_CLASS:
        if (first_visit(walk, v->u.arr)) add_items(walk, v->u.arr);
        return;
    case T_MAPPING: {
        const mapping_t *m = v->u.map;
        if (!first_visit(walk, m)) return;
        walk->bytes += MAPPING_HEADER_BYTES + MAPPING_ENTRY_BYTES * int64_t(m->count);
        for (int b = 0; b <= m->table_size; b++)
            for (const mapping_node_t *n = m->table[b]; n; n = n->next) {
                walk->pending.push_back(&n->key);
                walk->pending.push_back(&n->value);
            }
        return;
    }
    case T_BUFFER:
        if (first_visit(walk, v->u.buf)) walk->bytes += int64_t(v->u.buf->size) + BUFFER_HEADER_BYTES;
        return;
    case T_FUNCTION: {
        const funptr_t *fp = v->u.fp;
        if (!first_visit(walk, fp)) return;
        walk->bytes += funptr_record_bytes(fp);
        if (fp->args && first_visit(walk, fp->args)) add_items(walk, fp->args);
        return;
    }
    default:
        return;
    }
}

void add_value_memory(value_memory_t *walk, const svalue_t *v) {
    walk->pending.push_back(v);
    while (!walk->pending.empty()) {
        const svalue_t *next = walk->pending.back();
        walk->pending.pop_back();
        add_one(walk, next);
    }
}

int memory_figure(int64_t bytes) { return bytes > INT_MAX ? INT_MAX : int(bytes); }

int object_memory(const object_t *ob) {
    const program_t *prog = ob->prog;
    int num_variables = prog ? prog->num_variables : 0;
    value_memory_t walk;
    for (int i = 0; i < num_variables; i++) add_value_memory(&walk, &ob->variables[i]);
    int64_t bytes = walk.bytes + int64_t(object_size(num_variables));
    if (prog && (!(ob->flags & O_CLONE) || prog->ref_count == 1)) bytes += prog->total_size;
    return memory_figure(bytes);
}
