// The call-out wheel: record pool, insertion with delta encoding, handles,
// catching up to the clock, searches and removal, listings and statistics.
// Times are computed in 64 bits and narrowed only when handed out. An
// insertion walks past the due times of its slot before its own (not past
// their records), and joins its own due time at that time's last record.
#include "scheduler/call_out.h"

#include <climits>
#include <cstdio>

#include "core/error.h"
#include "core/outbuffer.h"
#include "core/process.h"
#include "core/xalloc.h"
#include "interpreter/apply.h"
#include "interpreter/error_context.h"
#include "interpreter/funptr.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "values/array.h"
#include "values/object.h"
#include "values/stralloc.h"
#include "values/svalue.h"

call_t *call_list[CALLOUT_CYCLE_SIZE];
long call_out_time;
int num_call;

int64_t unique;
size_t call_out_steps;

struct call_block_t {
    call_block_t *next;
    call_t calls[CALL_OUT_CHUNK];
};
static call_block_t *call_blocks;
static call_t *call_list_free;

static int wheel_slot(int64_t t) {
    int64_t s = t % CALLOUT_CYCLE_SIZE;
    return int(s < 0 ? s + CALLOUT_CYCLE_SIZE : s);
}

static int clamp_to_int(int64_t n) { return n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int(n); }

static call_t *alloc_call() {
    if (!call_list_free) {
        call_block_t *block = static_cast<call_block_t *>(xalloc(sizeof(call_block_t)));
        block->next = call_blocks;
        call_blocks = block;
        for (int i = 0; i < CALL_OUT_CHUNK; i++) {
            block->calls[i].next = call_list_free;
            call_list_free = &block->calls[i];
        }
        num_call += CALL_OUT_CHUNK;
    }
    call_t *cop = call_list_free;
    call_list_free = cop->next;
    return cop;
}

// Releases what the record holds and puts it on the free list.
static void free_call(call_t *cop) {
    if (cop->args) free_array(cop->args);
    if (cop->ob) {
        free_string(cop->function.name);
        free_object(cop->ob, "free_call");
    } else {
        free_funp(cop->function.fp);
    }
    if (cop->command_giver) free_object(cop->command_giver, "free_call");
    cop->next = call_list_free;
    call_list_free = cop;
}

// Puts cop into the chain of `slot`, due on visit `visits` (at least 1) of
// that slot. Records due on the same visit stay in the order they came:
// cop becomes the last of its due time.
static void insert_call(int slot, call_t *cop, int64_t visits) {
    call_t **link = &call_list[slot];
    // *link is always the first record of a due time here.
    while (*link && (*link)->delta < visits) {
        visits -= (*link)->delta;
        link = &(*link)->due_last->next;
        call_out_steps++;
    }
    if (*link && (*link)->delta == visits) {
        call_t *first = *link;
        cop->delta = 0;
        cop->next = first->due_last->next;
        first->due_last->next = cop;
        first->due_last = cop;
        return;
    }
    cop->delta = int(visits);
    cop->due_last = cop;
    if (*link) (*link)->delta -= int(visits);
    cop->next = *link;
    *link = cop;
}

// Where a record sits in its chain: the link that points at it, the record
// before it (null for the chain's first) and the first record of its due
// time.
struct call_link_t {
    call_t **link;
    call_t *prev;
    call_t *first_due;
};

// The first record of the due time of the record at *link, given the one
// of the record `prev` before it: a chain's first record and a record with
// a delta above 0 start a due time.
static call_t *first_of_due_time(call_t **link, const call_t *prev, call_t *first_before) {
    return !prev || (*link)->delta > 0 ? *link : first_before;
}

// Unlinks the record at `at`, giving its delta to the one after it and its
// place as the first or last of its due time to its neighbour.
static call_t *unlink_call(const call_link_t &at) {
    call_t *cop = *at.link;
    call_t *next = cop->next;
    if (cop == at.first_due) {
        if (cop->due_last != cop) next->due_last = cop->due_last;
        if (next) next->delta += cop->delta;
    } else if (at.first_due->due_last == cop) {
        at.first_due->due_last = at.prev;
    }
    *at.link = next;
    return cop;
}

int new_call_out(object_t *ob, const svalue_t *fun, int delay, int num_args, svalue_t *args) {
    array_t *arr = nullptr;
    if (num_args > 0) {
        arr = allocate_empty_array(num_args);
        for (int i = 0; i < num_args; i++) arr->item[i] = args[i];
    }
    if (delay < 1) delay = 1;
    if (!call_out_time) call_out_time = current_time;
    call_t *cop = alloc_call();
    if (fun->type == T_FUNCTION) {
        cop->function.fp = fun->u.fp;
        fun->u.fp->ref++;
        cop->ob = nullptr;
    } else {
        cop->function.name = make_shared_string(fun->u.string);
        cop->ob = ob;
        add_ref(ob, "call_out");
    }
    cop->args = arr;
    cop->command_giver = command_giver;
    if (command_giver) add_ref(command_giver, "call_out");
    int64_t due = int64_t(current_time) + delay;
    int slot = wheel_slot(due);
    int64_t visits = (due - call_out_time - 1) / CALLOUT_CYCLE_SIZE + 1;
    insert_call(slot, cop, visits < 1 ? 1 : visits);
    unique = unique >= UNIQUE_MAX ? 1 : unique + 1;
    cop->handle = int(unique * CALLOUT_CYCLE_SIZE + slot);
    return cop->handle;
}

void run_due_call_outs(call_out_run_t run) {
    object_t *save_command_giver = command_giver;
    current_interactive = nullptr;
    if (!call_out_time) call_out_time = current_time;
    error_scope_t scope;
    if (!scope.ok()) fatal("No error context for call-outs.\n");
    // The second is counted as processed before its records run, so a
    // call-out made by one of them lands one full turn of the wheel later.
    while (call_out_time < current_time) {
        call_out_time++;
        call_t **head = &call_list[wheel_slot(call_out_time)];
        if (!*head) continue;
        (*head)->delta--;
        while (*head && (*head)->delta <= 0) {
            call_t *cop = unlink_call({head, nullptr, *head});
            if (cop->ob && (cop->ob->flags & O_DESTRUCTED)) {
                free_call(cop);
                continue;
            }
            (void)scope.run([&] { run(cop); });
            free_call(cop);
        }
    }
    command_giver = save_command_giver;
}

// The command giver of a running call-out: the one it was made by while
// that one is not destructed, else, for a call by name, the living object
// at the bottom of the called object's shadow chain, else none.
static object_t *call_out_command_giver(const call_t *cop) {
    if (cop->command_giver && !(cop->command_giver->flags & O_DESTRUCTED)) return cop->command_giver;
    object_t *ob = cop->ob;
    if (!ob) return nullptr;
    while (ob->shadowing) ob = ob->shadowing;
    return (ob->flags & O_ENABLE_COMMANDS) ? ob : nullptr;
}

// Pushes the record's arguments in order, a destructed object as 0, and
// releases the array.
static int push_call_out_args(call_t *cop) {
    array_t *args = cop->args;
    if (!args) return 0;
    int n = args->size;
    check_stack_room(n);
    cop->args = nullptr;
    for (int i = 0; i < n; i++) {
        svalue_t *v = &args->item[i];
        if (v->type == T_OBJECT && (v->u.ob->flags & O_DESTRUCTED))
            push_number(0);
        else
            assign_svalue_no_free(++sp, v);
    }
    free_array(args);
    return n;
}

static void run_call_out(call_t *cop) {
    if (cop->ob && cop->function.name[0] == '#') error("Illegal function name\n");
    command_giver = call_out_command_giver(cop);
    int num_args = push_call_out_args(cop);
    eval_cost = max_cost;
    if (cop->ob)
        apply(cop->function.name, cop->ob, num_args, ORIGIN_CALL_OUT);
    else
        call_function_pointer(cop->function.fp, num_args);
}

void call_out() { run_due_call_outs(run_call_out); }

void charge_call_out_steps() {
    size_t steps = call_out_steps;
    call_out_steps = 0;
    charge_eval_steps(steps);
}

// Seconds until a record of `slot` whose deltas, summed along its chain up
// to and including it, are `visits`.
static int remaining_time(int slot, int64_t visits) {
    int64_t c = call_out_time;
    int64_t base = c - wheel_slot(c);
    int64_t due = base + slot + int64_t(CALLOUT_CYCLE_SIZE) * visits;
    if (slot > wheel_slot(c)) due -= CALLOUT_CYCLE_SIZE;
    return clamp_to_int(due - current_time);
}

// Where a search found its record: its place in the chain, its slot and
// its summed deltas.
struct call_pos_t {
    call_link_t at;
    int slot;
    int64_t visits;
};

// The first record of `slot`, in chain order, for which `match` holds.
template <typename Match>
static bool find_in_slot(int slot, Match match, call_pos_t *pos) {
    int64_t visits = 0;
    call_t *prev = nullptr, *first_due = nullptr;
    for (call_t **link = &call_list[slot]; *link; prev = *link, link = &(*link)->next) {
        call_out_steps++;
        visits += (*link)->delta;
        first_due = first_of_due_time(link, prev, first_due);
        if (match(*link)) {
            *pos = {{link, prev, first_due}, slot, visits};
            return true;
        }
    }
    return false;
}

static bool find_by_name(object_t *ob, const char *name, call_pos_t *pos) {
    char *shared = findstring(name);
    if (!shared) return false;
    auto match = [&](const call_t *cop) { return cop->ob == ob && cop->function.name == shared; };
    for (int slot = 0; slot < CALLOUT_CYCLE_SIZE; slot++)
        if (find_in_slot(slot, match, pos)) return true;
    return false;
}

static bool find_by_handle(int handle, call_pos_t *pos) {
    if (handle <= 0) return false;
    return find_in_slot(handle % CALLOUT_CYCLE_SIZE, [&](const call_t *cop) { return cop->handle == handle; }, pos);
}

static int remove_found(const call_pos_t &pos) {
    int left = remaining_time(pos.slot, pos.visits);
    free_call(unlink_call(pos.at));
    return left;
}

int remove_call_out(object_t *ob, const char *name) {
    call_pos_t pos;
    return find_by_name(ob, name, &pos) ? remove_found(pos) : -1;
}

int remove_call_out_by_handle(int handle) {
    call_pos_t pos;
    return find_by_handle(handle, &pos) ? remove_found(pos) : -1;
}

int find_call_out(object_t *ob, const char *name) {
    call_pos_t pos;
    return find_by_name(ob, name, &pos) ? remaining_time(pos.slot, pos.visits) : -1;
}

int find_call_out_by_handle(int handle) {
    call_pos_t pos;
    return find_by_handle(handle, &pos) ? remaining_time(pos.slot, pos.visits) : -1;
}

// The object a call-out belongs to: the called one, or the pointer's owner.
static object_t *call_out_owner(const call_t *cop) { return cop->ob ? cop->ob : cop->function.fp->owner; }

void remove_all_call_out(object_t *ob) {
    for (int slot = 0; slot < CALLOUT_CYCLE_SIZE; slot++) {
        call_t **link = &call_list[slot];
        call_t *prev = nullptr, *first_due = nullptr;
        while (*link) {
            call_out_steps++;
            first_due = first_of_due_time(link, prev, first_due);
            object_t *owner = call_out_owner(*link);
            if (owner == ob || (owner->flags & O_DESTRUCTED)) {
                // A removed first record of a due time hands that place to the
                // next one, which then has a delta above 0 or no record before it.
                free_call(unlink_call({link, prev, first_due}));
            } else {
                prev = *link;
                link = &(*link)->next;
            }
        }
    }
}

// Call-outs by name of destructed objects are left out; those by function
// pointer are listed whatever their owner.
static bool listed(const call_t *cop) { return !cop->ob || !(cop->ob->flags & O_DESTRUCTED); }

static const char *const FUNCTION_POINTER_NAME = "<function>";

array_t *get_all_call_outs() {
    int n = 0;
    for (call_t *cop : call_list)
        for (; cop; cop = cop->next) n += listed(cop);
    array_t *list = allocate_empty_array(n);
    int i = 0;
    for (int slot = 0; slot < CALLOUT_CYCLE_SIZE; slot++) {
        int64_t visits = 0;
        for (call_t *cop = call_list[slot]; cop; cop = cop->next) {
            visits += cop->delta;
            if (!listed(cop)) continue;
            array_t *entry = allocate_empty_array(3);
            put_object(&entry->item[0], call_out_owner(cop), "call_out_info");
            if (cop->ob) {
                entry->item[1] = svalue_t{T_STRING, STRING_SHARED, {0}};
                entry->item[1].u.string = ref_string(cop->function.name);
            } else {
                entry->item[1] = svalue_t{T_STRING, STRING_CONSTANT, {0}};
                entry->item[1].u.const_string = FUNCTION_POINTER_NAME;
            }
            entry->item[2] = make_int_svalue(remaining_time(slot, visits));
            list->item[i] = svalue_t{T_ARRAY, 0, {0}};
            list->item[i++].u.arr = entry;
        }
    }
    return list;
}

int print_call_out_usage(outbuffer_t *out, int verbose) {
    int pending = 0;
    for (call_t *cop : call_list)
        for (; cop; cop = cop->next) pending++;
    int bytes = num_call * int(sizeof(call_t));
    if (verbose == 1) {
        outbuf_add(out, "Call out information:\n");
        outbuf_add(out, "---------------------\n");
        outbuf_addv(out, "Number of allocated call outs: %8d, %8d bytes\n", num_call, bytes);
        outbuf_addv(out, "Current length: %d\n", pending);
    } else if (verbose != -1) {
        outbuf_addv(out, "call out:\t\t\t%8d %8d (current length %d)\n", num_call, bytes, pending);
    }
    return bytes;
}
