// Loading, cloning, destruction and reloading of objects. A load that meets
// an inherit of a file not yet loaded loads that file first and compiles
// again; a missing file may be supplied by the master as a virtual object.
// Destruction unlinks the object at once and leaves its memory to the next
// backend cycle.
#include "objects/simulate.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bytecode/program.h"
#include "bytecode/simul_table.h"
#include "compiler/binaries.h"
#include "compiler/compiler.h"
#include "compiler/lex.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/legal_path.h"
#include "core/load_av.h"
#include "core/process.h"
#include "core/random.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "interpreter/apply.h"
#include "interpreter/error_context.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/living.h"
#include "objects/master.h"
#include "objects/object.h"
#include "objects/net_hooks.h"
#include "objects/object_name.h"
#include "objects/otable.h"
#include "objects/replace_program.h"
#include "objects/shadow.h"
#include "objects/simul_efun.h"
#include "objects/swap.h"
#include "objects/uids.h"
#include "values/stralloc.h"

object_life_hooks_t object_life_hooks;

static void stop_heart_beat(object_t *ob) {
    if (object_life_hooks.stop_heart_beat) object_life_hooks.stop_heart_beat(ob);
}

object_t *obj_list;
object_t *obj_list_destruct;
int num_objects_this_thread;
object_t *restrict_destruct;

// Shared by the names of all clones.
static int32_t clone_counter;
// Characters of the longest clone number, "-2147483648".
constexpr size_t CLONE_NUMBER_MAX = 11;

// Pushes "/" + name as a new malloced string.
static void push_slashed_name(const char *name) {
    check_stack_room(1);
    size_t len = strlen(name);
    char *s = int_new_string(len + 1);
    s[0] = '/';
    memcpy(s + 1, name, len + 1);
    push_malloced_string(s);
}

// Replaces ob's name by a heap copy of `name`, keeping the name table right.
static void rename_object(object_t *ob, const char *name) {
    remove_object_hash(ob);
    free(ob->obname);
    ob->obname = int_alloc_cstring(name);
    enter_object_hash(ob);
}

// Asks the master's compile_object for a virtual object for `name`; null
// when it gives none.
static object_t *load_virtual_object(const char *name) {
    push_slashed_name(name);
    svalue_t *v = apply_master_ob("compile_object", 1);
    if (!v || v == APPLY_NO_MASTER || v->type != T_OBJECT || (v->u.ob->flags & O_DESTRUCTED)) return nullptr;
    return v->u.ob;
}

// Gives a new object its uid and euid as the master's creator_file decides.
static void give_uid_to_object(object_t *ob) {
    if (!master_ob) {
        ob->uid = ob->euid = add_uid("NONAME");
        return;
    }
    push_slashed_name(ob->obname);
    svalue_t *ret = apply_master_ob("creator_file", 1);
    if (!ret) {
        destruct_object(ob);
        error("master object: No function creator_file() defined!\n");
    }
    if (ret->type != T_STRING) {
        destruct_object(ob);
        error("Illegal object to load: return value of master::creator_file() was not a string.\n");
    }
    const char *creator = ret->u.string;
    if (current_object && current_object->uid && !strcmp(current_object->uid->name, creator)) {
        ob->uid = current_object->uid;
        ob->euid = current_object->euid;
    } else if (current_object && backbone_uid && !strcmp(backbone_uid->name, creator)) {
        ob->uid = ob->euid = current_object->euid;
    } else {
        ob->uid = ob->euid = add_uid(creator);
    }
}

// Closes a descriptor when the compilation that reads it ends or unwinds.
struct fd_closer_t {
    int fd;
    ~fd_closer_t() { close(fd); }
};

// Compiles the source file `real_name`; null when the
// compiler stopped for a pending inherit or failed (num_parse_error says).
static program_t *compile_object_file(const char *real_name) {
    if (comp_flag) debug_message(" compiling /%s ...", real_name);
    int fd = open(real_name, O_RDONLY);
    if (fd == -1) {
        debug_message("System Error: %s:%s: %s\n", "compile_file", real_name, strerror(errno));
        error("Could not read the file '/%s'.\n", real_name);
    }
    fd_closer_t closer{fd};
    program_t *prog = compile_file(fd, real_name);
    update_compile_av(total_lines);
    if (comp_flag) debug_message(" done\n");
    return prog;
}

// Loads the file named by the compiler's inherit_file, then object `name`
// again (it may have been loaded meanwhile).
static object_t *load_after_inherit(const char *name) {
    char inh[LOOKUP_NAME_SIZE];
    if (strip_name(inherit_file, inh, sizeof inh) != STRIP_OK) {
        strncpy(inh, inherit_file, sizeof inh - 1);
        inh[sizeof inh - 1] = '\0';
    }
    free(inherit_file);
    inherit_file = nullptr;
    if (!strcmp(inh, name)) error("Illegal to inherit self.\n");
    object_t *inh_ob = lookup_object_hash(inh);
    if (!inh_ob) inh_ob = int_load_object(inh);
    if (!inh_ob) error("Inherited file '/%s' does not exist!\n", inh);
    object_t *ob = lookup_object_hash(name);
    if (ob) return ob;
    ob = int_load_object(name);
    if (ob) ob->load_time = int32_t(current_time);
    return ob;
}

object_t *int_load_object(const char *lname) {
    if (++num_objects_this_thread > config_int[INHERIT_CHAIN_SIZE])
        error("Inherit chain too deep: > %d when trying to load '%s'.\n", config_int[INHERIT_CHAIN_SIZE], lname);
    if (current_object && !current_object->euid) error("Can't load objects when no effective user.\n");
    char name[LOAD_NAME_SIZE];
    switch (strip_name(lname, name, sizeof name)) {
    case STRIP_OK:
        break;
    case STRIP_DOUBLE_SLASH:
        error("Filenames with consecutive /'s in them aren't allowed (%s).\n", lname);
    case STRIP_TOO_LONG:
        error("Filename too long (%s).\n", lname);
    }
    object_t *save_command_giver = command_giver;
    char real_name[LOAD_NAME_SIZE + 2];
    snprintf(real_name, sizeof real_name, "%s.c", name);

    struct stat st;
    if (stat(real_name, &st) == -1) {
        object_t *ob = load_virtual_object(name);
        if (ob) {
            rename_object(ob, name);
            ob->load_time = int32_t(current_time);
            ob->flags |= O_VIRTUAL;
        }
        num_objects_this_thread--;
        return ob;
    }
    if (!legal_path(real_name)) {
        debug_message("Illegal pathname: /%s\n", real_name);
        error("Illegal path name '/%s'.\n", real_name);
    }
    program_t *prog = int_load_binary(real_name);
    if (!prog && !inherit_file) prog = compile_object_file(real_name);
    if (inherit_file) {
        if (prog) free_prog(prog, true);
        object_t *ob = load_after_inherit(name);
        num_objects_this_thread--;
        return ob;
    }
    if (num_parse_error > 0 || !prog) {
        if (prog) free_prog(prog, true);
        if (num_parse_error > 0) error("Error in loading object '/%s'\n", name);
        error("No program in object '/%s'!\n", name);
    }

    swap_line_numbers(prog);
    object_t *ob = get_empty_object(prog->num_variables);
    ob->obname = int_alloc_cstring(name);
    ob->prog = prog;
    ob->flags |= O_WILL_RESET;
    ob->next_all = obj_list;
    obj_list = ob;
    enter_object_hash(ob);

    push_object(ob);
    svalue_t *verdict = apply_master_ob("valid_object", 1);
    if (verdict && verdict != APPLY_NO_MASTER && verdict->type == T_INT && verdict->u.number == 0) {
        destruct_object(ob);
        error("master object: valid_object() denied permission to load '/%s'.\n", name);
    }
    give_uid_to_object(ob);
    call_create(ob, 0);
    if (!(ob->flags & O_DESTRUCTED) && function_exists("clean_up", ob, 1)) ob->flags |= O_WILL_CLEAN_UP;
    ob->load_time = int32_t(current_time);
    command_giver = save_command_giver;
    num_objects_this_thread--;
    return ob;
}

object_t *find_object2(const char *str) {
    char name[LOOKUP_NAME_SIZE];
    if (strip_name(str, name, sizeof name) != STRIP_OK) return nullptr;
    return lookup_object_hash(name);
}

object_t *find_object(const char *str) {
    char name[LOOKUP_NAME_SIZE];
    object_t *ob;
    if (strip_name(str, name, sizeof name) == STRIP_OK) {
        ob = lookup_object_hash(name);
        if (ob) {
            object_program(ob);  // a swapped-out program comes back
            return ob;
        }
        ob = int_load_object(name);
    } else {
        ob = int_load_object(str);
    }
    if (!ob || (ob->flags & O_DESTRUCTED)) return nullptr;
    return ob;
}

void schedule_reset(object_t *ob) {
    int t = config_int[TIME_TO_RESET];
    ob->next_reset = int32_t(current_time + t / 2 + random_number(t / 2));
}

void call_create(object_t *ob, int num_arg) {
    schedule_reset(ob);
    call___INIT(ob);
    if (ob->flags & O_DESTRUCTED) {
        pop_n_elems(num_arg);
        return;
    }
    apply("create", ob, num_arg, ORIGIN_DRIVER);
    ob->flags |= O_RESET_STATE;
}

void reset_object(object_t *ob) {
    schedule_reset(ob);
    object_t *save_command_giver = command_giver;
    command_giver = nullptr;
    if (!apply("reset", ob, 0, ORIGIN_DRIVER)) ob->flags &= ~O_WILL_RESET;
    ob->flags |= O_RESET_STATE;
    command_giver = save_command_giver;
}

// The name "%s#%d" of the next clone of blueprint name `base`, written by
// hand because cloning is frequent and printf formatting is slow. The
// counter wraps like every LPC int.
static char *make_clone_name(const char *base) {
    int32_t number = clone_counter;
    clone_counter = int32_t(uint32_t(clone_counter) + 1);
    char digits[CLONE_NUMBER_MAX];
    char *d = digits + sizeof digits;
    uint32_t rest = number < 0 ? 0u - uint32_t(number) : uint32_t(number);
    do *--d = char('0' + rest % 10);
    while (rest /= 10);
    if (number < 0) *--d = '-';
    size_t base_len = strlen(base), number_len = size_t(digits + sizeof digits - d);
    char *name = static_cast<char *>(xalloc(base_len + number_len + 2));
    memcpy(name, base, base_len);
    name[base_len] = '#';
    memcpy(name + base_len + 1, d, number_len);
    name[base_len + 1 + number_len] = '\0';
    return name;
}

// Cloning a virtual object: the untouched virtual object itself, or a new
// one from the master, becomes the clone.
static object_t *clone_virtual(object_t *ob, const char *requested) {
    if (!check_name(requested)) error("Filenames with consecutive /'s in them aren't allowed (%s).\n", requested);
    while (*requested == '/') requested++;
    object_t *clone = ob;
    if (ob->ref != 1 || ob->super || ob->contains) clone = load_virtual_object(requested);
    if (!clone) return nullptr;
    char *name = make_clone_name(requested);
    rename_object(clone, name);
    free(name);
    clone->load_time = int32_t(current_time);
    clone->flags |= O_VIRTUAL;
    return clone;
}

object_t *clone_object(const char *str, int num_arg) {
    if (current_object && !current_object->euid)
        error("Object must call seteuid() prior to calling clone_object().\n");
    // The blueprint's load starts a chain of its own; the loads in progress
    // around this clone count again once it is found.
    int outer_loads = num_objects_this_thread;
    num_objects_this_thread = 0;
    object_t *save_command_giver = command_giver;
    object_t *ob = find_object(str);
    num_objects_this_thread = outer_loads;
    if (ob && !object_visible(ob)) ob = nullptr;
    if (!ob) {
        pop_n_elems(num_arg);
        return nullptr;
    }
    if (ob->flags & O_CLONE) {
        if (!(ob->flags & O_VIRTUAL) || strchr(str, '#')) error("Cannot clone from a clone\n");
        pop_n_elems(num_arg);
        return clone_virtual(ob, str);
    }
    if (ob->flags & O_HEART_BEAT) stop_heart_beat(ob);
    program_t *prog = object_program(ob);
    object_t *clone = get_empty_object(prog->num_variables);
    clone->obname = make_clone_name(ob->obname);
    clone->flags |= O_CLONE | (ob->flags & (O_WILL_CLEAN_UP | O_WILL_RESET));
    clone->load_time = ob->load_time;
    clone->prog = reference_prog(prog, "clone_object");
    // An error in the master's creator_file (a full control stack, say)
    // unwinds before the clone is linked anywhere; it goes with the error.
    struct unlinked_clone_t {
        object_t *ob;
        ~unlinked_clone_t() {
            if (!ob || (ob->flags & O_DESTRUCTED)) return;
            ob->flags |= O_DESTRUCTED;
            free_object(ob, "clone_object");
        }
    } unlinked{clone};
    give_uid_to_object(clone);
    unlinked.ob = nullptr;
    clone->next_all = obj_list;
    obj_list = clone;
    enter_object_hash(clone);
    call_create(clone, num_arg);
    command_giver = save_command_giver;
    return (clone->flags & O_DESTRUCTED) ? nullptr : clone;
}

// Destructs the shadows on ob (which shadows nothing) from the top down.
static void destruct_shadows_above(object_t *ob) {
    while (ob->shadowed) {
        object_t *top = ob;
        while (top->shadowed) top = top->shadowed;
        top->shadowing->shadowed = nullptr;
        top->shadowing = nullptr;
        destruct_object(top);
    }
}

// Offers every object inside ob a move_or_destruct to ob's environment;
// those that stay are destructed. Returns false when ob got destructed.
static bool empty_inventory(object_t *ob) {
    while (ob->contains) {
        object_t *inv = ob->contains;
        if (ob->super && !(ob->super->flags & O_DESTRUCTED))
            push_object(ob->super);
        else
            push_number(0);
        object_t *save_restrict = restrict_destruct;
        restrict_destruct = inv;
        apply("move_or_destruct", inv, 1, ORIGIN_DRIVER);
        if (ob->flags & O_DESTRUCTED) {
            restrict_destruct = save_restrict;
            return false;
        }
        // The driver itself destructs an object that stayed, whatever
        // move_or_destruct call (of an outer container) is running.
        if (ob->contains == inv) destruct_object(inv);
        restrict_destruct = save_restrict;
    }
    return true;
}

// Unlinks ob from its environment's inventory, first removing its bindings
// from the environment and from every living object there.
static void leave_environment(object_t *ob) {
    object_t *env = ob->super;
    if (env->flags & O_ENABLE_COMMANDS) hook_remove_sent(ob, env);
    for (object_t *s = env->contains; s; s = s->next_inv)
        if (s->flags & O_ENABLE_COMMANDS) hook_remove_sent(ob, s);
    for (object_t **link = &ob->super->contains; *link; link = &(*link)->next_inv) {
        if (*link != ob) continue;
        *link = ob->next_inv;
        break;
    }
    ob->super = nullptr;
    ob->next_inv = nullptr;
}

// Loads a new copy of vital object ob (the master or the simul_efun object)
// under its name and installs it. When no new copy can be loaded, ob keeps
// its name and its place and the destruction fails.
static void replace_vital_object(object_t *ob) {
    char *name = ob->obname;
    ob->obname = int_alloc_cstring("");
    object_t *new_ob = nullptr;
    if (!run_protected([&] { new_ob = int_load_object(name); })) new_ob = nullptr;
    free(ob->obname);
    ob->obname = name;
    if (!new_ob || (new_ob->flags & O_DESTRUCTED))
        error("Destruct on vital object failed: new copy failed to reload.");
    remove_object_hash(ob);
    if (ob == master_ob)
        set_master(new_ob);
    else
        set_simul_efun(new_ob);
}

void destruct_object(object_t *ob) {
    if (restrict_destruct && restrict_destruct != ob)
        error("Only this_object() can be destructed from move_or_destruct.\n");
    if ((ob->flags & O_EFUN_SOCKET) && object_net_hooks.close_referencing_sockets)
        object_net_hooks.close_referencing_sockets(ob);
    if (ob->flags & O_DESTRUCTED) return;
    object_program(ob);  // a swapped-out program comes back
    remove_object_from_stack(ob);
    if (ob->shadowed && !ob->shadowing) {
        destruct_shadows_above(ob);
        destruct_object(ob);
        return;
    }
    unlink_shadow(ob);
    if (!empty_inventory(ob)) return;
    if (ob->super) leave_environment(ob);
    if (ob == master_ob || ob == simul_efun_ob)
        replace_vital_object(ob);
    else
        remove_object_hash(ob);

    for (object_t **link = &obj_list; *link; link = &(*link)->next_all) {
        if (*link != ob) continue;
        *link = ob->next_all;
        break;
    }
    remove_living_name(ob);
    ob->flags &= ~O_ENABLE_COMMANDS;
    ob->super = ob->next_inv = ob->contains = nullptr;
    ob->next_all = obj_list_destruct;
    obj_list_destruct = ob;
    stop_heart_beat(ob);
    ob->flags |= O_DESTRUCTED;
    // Its own bindings go now: nothing may call through them any more.
    if (ob->sent && object_net_hooks.free_sentences) object_net_hooks.free_sentences(ob);
    if (ob->interactive && object_net_hooks.remove_interactive) object_net_hooks.remove_interactive(ob, 1);
}

void reload_object(object_t *ob) {
    program_t *prog = object_program(ob);
    if (!prog) return;
    for (int i = 0; i < prog->num_variables; i++) {
        free_svalue(&ob->variables[i], "reload_object");
        ob->variables[i] = const0u;
    }
    if ((ob->flags & O_EFUN_SOCKET) && object_net_hooks.close_referencing_sockets)
        object_net_hooks.close_referencing_sockets(ob);
    if (ob->shadowed && !ob->shadowing) destruct_shadows_above(ob);
    unlink_shadow(ob);
    remove_living_name(ob);
    ob->flags &= ~O_ENABLE_COMMANDS;
    // No longer living, it is no longer told when the objects its bindings
    // point to move away: the bindings go.
    if (ob->sent && object_net_hooks.free_sentences) object_net_hooks.free_sentences(ob);
    stop_heart_beat(ob);
    if (object_life_hooks.remove_call_outs) object_life_hooks.remove_call_outs(ob);
    ob->euid = ob->uid;
    call_create(ob, 0);
}

void remove_destructed_objects() {
    replace_programs();
    while (obj_list_destruct) {
        object_t *ob = obj_list_destruct;
        obj_list_destruct = ob->next_all;
        ob->next_all = nullptr;
        int num_variables = object_program(ob)->num_variables;
        for (int i = 0; i < num_variables; i++) {
            free_svalue(&ob->variables[i], "destruct_object");
            ob->variables[i] = const0u;
        }
        free_object(ob, "destruct_object");
    }
}

bool valid_hide(object_t *ob) {
    if (!ob) return false;
    push_object(ob);
    svalue_t *ret = apply_master_ob("valid_hide", 1);
    return ret && ret != APPLY_NO_MASTER && !(ret->type == T_INT && ret->u.number == 0);
}

bool object_visible(object_t *ob) {
    if (!(ob->flags & O_HIDDEN)) return true;
    if (current_object && (current_object->flags & O_HIDDEN)) return true;
    return current_object && valid_hide(current_object);
}
