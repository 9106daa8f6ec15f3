// The object name table and the uid tree.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/rc.h"
#include "core/xalloc.h"
#include "driver/driver_state.h"
#include "objects/object.h"
#include "objects/otable.h"
#include "objects/uids.h"
#include "values/stralloc.h"

namespace {

object_t *named(const char *name) {
    object_t *ob = get_empty_object(0);
    ob->obname = int_alloc_cstring(name);
    return ob;
}

void release(object_t *ob) {
    ob->flags |= O_DESTRUCTED;
    free_object(ob, "test");
}

struct OTable : ::testing::Test {
    void SetUp() override {
        reset_driver_state();
        if (!obj_table) {
            config_int[OBJECT_TABLE_SIZE] = 4;
            init_otable();
        }
    }
};

TEST_F(OTable, ChainCounts) {
    const struct {
        int configured, chains;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {1000, 1024}, {1024, 1024}, {1025, 2048}, {1501, 2048}};
    for (const auto &c : cases) EXPECT_EQ(otable_chains(c.configured), c.chains) << c.configured;
}

TEST_F(OTable, EnterLookupRemove) {
    object_t *a = named("std/room"), *b = named("obj/sword#3");
    enter_object_hash(a);
    enter_object_hash(b);
    EXPECT_EQ(lookup_object_hash("std/room"), a);
    EXPECT_EQ(lookup_object_hash("obj/sword#3"), b);
    EXPECT_EQ(lookup_object_hash("std/roo"), nullptr);
    remove_object_hash(a);
    EXPECT_EQ(lookup_object_hash("std/room"), nullptr);
    EXPECT_EQ(lookup_object_hash("obj/sword#3"), b);
    remove_object_hash(a);  // not in the table any more: nothing happens
    EXPECT_EQ(lookup_object_hash("obj/sword#3"), b);
    remove_object_hash(b);
    release(a);
    release(b);
}

// Two objects of one name (the vital-object reload): removing either one
// takes out exactly that object, whichever a lookup finds first.
TEST_F(OTable, RemoveUnlinksByIdentity) {
    for (int which = 0; which < 2; which++) {
        object_t *older = named("secure/master"), *newer = named("secure/master");
        enter_object_hash(older);
        enter_object_hash(newer);
        object_t *gone = which ? newer : older, *kept = which ? older : newer;
        remove_object_hash(gone);
        EXPECT_EQ(lookup_object_hash("secure/master"), kept);
        remove_object_hash(kept);
        EXPECT_EQ(lookup_object_hash("secure/master"), nullptr);
        release(older);
        release(newer);
    }
}

TEST(Uids, OneRecordPerNameAndRenamingInPlace) {
    userid_t *a = add_uid("Alice"), *b = add_uid("Bob");
    EXPECT_NE(a, b);
    EXPECT_EQ(add_uid("Alice"), a);
    EXPECT_STREQ(a->name, "Alice");

    set_root_uid("Root");
    userid_t *root = root_uid;
    EXPECT_EQ(add_uid("Root"), root);
    set_root_uid("Admin");
    EXPECT_EQ(root_uid, root) << "the record is renamed, not replaced";
    EXPECT_STREQ(root->name, "Admin");
    EXPECT_EQ(add_uid("Admin"), root);
    EXPECT_NE(add_uid("Root"), root);
}

}  // namespace
