// Object name table: whashstr over the first 40 characters of a name picks
// the chain; a hit not at the head of its chain moves to the head. Each
// object keeps the hash of its name, so taking it out costs no rehash.
#include "objects/otable.h"

#include <cstring>

#include "core/hash.h"
#include "core/outbuffer.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "values/object.h"

// Characters of a name that take part in its hash.
constexpr int OBJECT_NAME_HASH_CHARS = 40;
// Bytes the status report counts per chain head and per object in the table.
constexpr int OTABLE_HEAD_BYTES = 4;
constexpr int OTABLE_OBJECT_BYTES = 4 * 22;

object_t **obj_table;
int otable_size;
int otable_size_minus_one;

static long objs_in_table;
static long obj_searches, obj_probes, objs_found;
static long user_obj_lookups, user_obj_found;

int otable_chains(int configured) {
    int n = 1;
    while (n < configured) n <<= 1;
    return n;
}

void init_otable() {
    otable_size = otable_chains(config_int[OBJECT_TABLE_SIZE]);
    otable_size_minus_one = otable_size - 1;
    obj_table = static_cast<object_t **>(xalloc(sizeof(object_t *) * size_t(otable_size)));
    memset(obj_table, 0, sizeof(object_t *) * size_t(otable_size));
}

static uint16_t hash_of_name(const char *name) { return uint16_t(whashstr(name, OBJECT_NAME_HASH_CHARS)); }
static int obj_chain(uint16_t hash) { return hash & otable_size_minus_one; }

// Searches chain h for `name`, moving a hit to the head of the chain.
static object_t *find_obj_n(const char *name, int h) {
    object_t *prev = nullptr;
    obj_searches++;
    for (object_t *cur = obj_table[h]; cur; prev = cur, cur = cur->next_hash) {
        obj_probes++;
        if (strcmp(cur->obname, name) != 0) continue;
        if (prev) {
            prev->next_hash = cur->next_hash;
            cur->next_hash = obj_table[h];
            obj_table[h] = cur;
        }
        objs_found++;
        return cur;
    }
    return nullptr;
}

void enter_object_hash(object_t *ob) {
    ob->name_hash = hash_of_name(ob->obname);
    int h = obj_chain(ob->name_hash);
    ob->next_hash = obj_table[h];
    obj_table[h] = ob;
    objs_in_table++;
}

void remove_object_hash(object_t *ob) {
    for (object_t **link = &obj_table[obj_chain(ob->name_hash)]; *link; link = &(*link)->next_hash) {
        if (*link != ob) continue;
        *link = ob->next_hash;
        ob->next_hash = nullptr;
        objs_in_table--;
        return;
    }
}

object_t *lookup_object_hash(const char *name) {
    user_obj_lookups++;
    object_t *ob = find_obj_n(name, obj_chain(hash_of_name(name)));
    if (ob) user_obj_found++;
    return ob;
}

// a / b, or 0 when b is 0.
static double ratio(long a, long b) { return b ? double(a) / double(b) : 0.0; }

int show_otable_status(outbuffer_t *out, int verbose) {
    int configured = config_int[OBJECT_TABLE_SIZE];
    int bytes = OTABLE_HEAD_BYTES * configured + OTABLE_OBJECT_BYTES * int(objs_in_table);
    if (verbose == 1) {
        outbuf_add(out, "Object name hash table status:\n");
        outbuf_add(out, "------------------------------\n");
        outbuf_addv(out, "Average hash chain length:       %10.2f\n", ratio(objs_in_table, configured));
        outbuf_addv(out, "Average search length:           %10.2f\n", ratio(obj_probes, obj_searches));
        outbuf_addv(out, "Internal lookups (succeeded):    %lu (%lu)\n", static_cast<unsigned long>(obj_searches),
                    static_cast<unsigned long>(objs_found));
        outbuf_addv(out, "External lookups (succeeded):    %lu (%lu)\n",
                    static_cast<unsigned long>(user_obj_lookups), static_cast<unsigned long>(user_obj_found));
        return 0;
    }
    if (verbose == 0) outbuf_addv(out, "Obj table overhead:\t\t%8d %8d\n", OTABLE_HEAD_BYTES * configured, bytes);
    return bytes;
}
