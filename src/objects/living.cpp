// The living-name table: whashstr of at most 20 characters of the name,
// 1024 chains, move-to-front on a successful search.
#include "objects/living.h"

#include <cstring>

#include "core/hash.h"
#include "core/outbuffer.h"
#include "core/rc.h"
#include "interpreter/interpret.h"
#include "objects/simulate.h"
#include "values/object.h"
#include "values/stralloc.h"

// Objects with a living name are chained through their own next_hashed_living field, so an object
// is in at most one chain and has one name at a time. Setting a name unlinks the old one first,
// and a search reorders the chain it walks. The counters feed the status report.
constexpr int LIVING_NAME_HASH_CHARS = 20;

static object_t *hashed_living[CFG_LIVING_HASH_SIZE];
static int num_living_names, num_searches, search_length;

static int living_hash(const char *name) {
    // The mask picks a valid chain only while the table size is a power of two. Names that differ
    // only after the hashed characters share a chain.
    return whashstr(name, LIVING_NAME_HASH_CHARS) & (CFG_LIVING_HASH_SIZE - 1);
}

void remove_living_name(object_t *ob) {
    if (!ob->living_name) return;
    // The chain is found from the old name, so this must come before the string is freed. Walking
    // the links lets the head be unlinked like any other entry.
    for (object_t **link = &hashed_living[living_hash(ob->living_name)]; *link; link = &(*link)->next_hashed_living) {
        if (*link != ob) continue;
        *link = ob->next_hashed_living;
        num_living_names--;
        break;
    }
    ob->next_hashed_living = nullptr;
    free_string(ob->living_name);
    ob->living_name = nullptr;
}

void set_living_name(object_t *ob, const char *name) {
    if (ob->flags & O_DESTRUCTED) return;
    remove_living_name(ob);
    ob->living_name = make_shared_string(name);
    object_t **head = &hashed_living[living_hash(ob->living_name)];
    ob->next_hashed_living = *head;
    *head = ob;
    num_living_names++;
}

object_t *find_living_object(const char *name, int only_users) {
    object_t **head = &hashed_living[living_hash(name)];
    num_searches++;
    // valid_hide is asked at most once per search, when a hidden object is met.
    int may_see_hidden = -1;
    for (object_t **link = head; *link; link = &(*link)->next_hashed_living) {
        object_t *ob = *link;
        search_length++;
        if (ob->flags & O_HIDDEN) {
            if (may_see_hidden < 0) may_see_hidden = current_object && valid_hide(current_object);
            if (!may_see_hidden) continue;
        }
        if (!(ob->flags & O_ENABLE_COMMANDS) || strcmp(ob->living_name, name) != 0) continue;
        // Names need not be unique: a non-matching holder is passed over and the search goes on to
        // the next one.
        if (only_users && !(ob->flags & O_ONCE_INTERACTIVE)) continue;
        if (link != head) {
            *link = ob->next_hashed_living;
            ob->next_hashed_living = *head;
            *head = ob;
        }
        return ob;
    }
    return nullptr;
}

void list_named_livings(std::vector<object_t *> *out) {
    for (object_t *head : hashed_living)
        for (object_t *ob = head; ob; ob = ob->next_hashed_living)
            if (ob->flags & O_ENABLE_COMMANDS) out->push_back(ob);
}

void stat_living_objects(outbuffer_t *out) {
    outbuf_add(out, "Hash table of living objects:\n");
    outbuf_add(out, "-----------------------------\n");
    // For example, 4 searches that visited 10 objects give 2.50; skipped objects count as visited.
    double average = num_searches ? double(search_length) / double(num_searches) : 0.0;
    outbuf_addv(out, "%d living named objects, average search length: %4.2f\n", num_living_names, average);
}
