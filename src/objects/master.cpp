// Installing the master object and calling its applies. Before a master
// exists every apply yields the no-master marker, which the valid_ checks
// read as permission.
#include "objects/master.h"

#include <cstdio>
#include <cstdlib>

#include "core/debug_log.h"
#include "core/error.h"
#include "interpreter/apply.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "objects/object_name.h"
#include "objects/simulate.h"
#include "objects/uids.h"
#include "values/object.h"

// Keeps the current master and routes calls to it, either letting errors through or catching them.
// Installing a master also settles its uid, and the first one sets the root and backbone uids for
// the run. A master that cannot supply its root uid ends the process, even when it replaces a
// working one.
object_t *master_ob;

// Recognised by its address, not its contents, so it stays distinct from null and from a real
// answer of 0.
static svalue_t no_master_marker;
svalue_t *const APPLY_NO_MASTER = &no_master_marker;

// Set once the first master of the run has been installed.
static bool first_master_done;

[[noreturn]] static void master_exit() {
    fflush(stdout);
    exit(-1);
}

svalue_t *apply_master_ob(const char *name, int num_arg) {
    if (!master_ob) {
        // The arguments are already pushed, so they must be dropped here to keep the stack
        // balanced.
        pop_n_elems(num_arg);
        return APPLY_NO_MASTER;
    }
    return apply(name, master_ob, num_arg, ORIGIN_DRIVER);
}

svalue_t *safe_apply_master_ob(const char *name, int num_arg) {
    if (!master_ob) {
        pop_n_elems(num_arg);
        return APPLY_NO_MASTER;
    }
    return safe_apply(name, master_ob, num_arg, ORIGIN_DRIVER);
}

bool master_allows(const svalue_t *answer, bool missing_allows) {
    if (answer == APPLY_NO_MASTER) return true;
    if (!answer) return missing_allows;
    // Only the integer 0 refuses; a string or any other number permits.
    return !(answer->type == T_INT && answer->u.number == 0);
}

void set_master(object_t *ob) {
    // The new reference comes before the old one is released, so reinstalling the same object
    // cannot free it.
    add_ref(ob, "set_master");
    if (master_ob) free_object(master_ob, "set_master");
    // Must precede the apply, which would otherwise ask the old master or yield the marker.
    master_ob = ob;
    svalue_t *ret = apply_master_ob("get_root_uid", 0);
    if (!ret) {
        debug_message("No function %s() in master object; possibly the mudlib doesn't want PACKAGE_UIDS to be "
                      "defined.\n",
                      "get_root_uid");
        master_exit();
    }
    if (ret->type != T_STRING) {
        debug_message("%s() in master object does not work.\n", "get_root_uid");
        master_exit();
    }
    // A later master gets its own uid from its answer, but get_bb_uid is not asked again.
    if (first_master_done) {
        ob->uid = ob->euid = add_uid(ret->u.string);
        return;
    }
    first_master_done = true;
    set_root_uid(ret->u.string);
    ob->uid = ob->euid = root_uid;
    ret = apply_master_ob("get_bb_uid", 0);
    if (!ret || ret->type != T_STRING) {
        debug_message("%s() in the master file does not work\n", "get_bb_uid");
        master_exit();
    }
    set_backbone_uid(ret->u.string);
}

void init_master(const char *file) {
    if (!file || !*file) {
        fprintf(stderr, "No master object specified in config file\n");
        master_exit();
    }
    char name[LOAD_NAME_SIZE];
    if (strip_name(file, name, sizeof name) != STRIP_OK) error("Illegal master file name '%s'\n", file);
    object_t *ob = int_load_object(name);
    if (!ob) {
        fprintf(stderr, "The master file %s was not loaded.\n", file);
        master_exit();
    }
    set_master(ob);
}
