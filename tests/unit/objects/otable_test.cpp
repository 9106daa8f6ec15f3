// The object name table and the uid tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/outbuffer.h"
#include "core/rc.h"
#include "core/xalloc.h"
#include "driver/driver_state.h"
#include "objects/object.h"
#include "objects/otable.h"
#include "objects/uids.h"
#include "values/stralloc.h"

namespace {

// Builds bare named objects, enters them in the object name table and compares lookups, removals
// and status figures; a last test does the same kind of check on uid records. The table is created
// once and then shared by the tests, so each one removes what it entered. Removal has to come
// before release, which frees the object without touching the table.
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
        // A table left by an earlier test is kept; the small size applies only when this fixture
        // creates it.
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
    // The configured size is rounded up to a power of two: 1025 becomes 2048, 1024 stays, and 0
    // still gives one chain.
    for (const auto &c : cases) EXPECT_EQ(otable_chains(c.configured), c.chains) << c.configured;
}

TEST_F(OTable, EnterLookupRemove) {
    object_t *a = named("std/room"), *b = named("obj/sword#3");
    enter_object_hash(a);
    enter_object_hash(b);
    EXPECT_EQ(lookup_object_hash("std/room"), a);
    EXPECT_EQ(lookup_object_hash("obj/sword#3"), b);
    // A prefix of a registered name must not match.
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
        // Pass 0 removes the older object and pass 1 the newer, so a removal that went by name
        // would take the wrong one in one of the passes.
        object_t *gone = which ? newer : older, *kept = which ? older : newer;
        remove_object_hash(gone);
        EXPECT_EQ(lookup_object_hash("secure/master"), kept);
        remove_object_hash(kept);
        EXPECT_EQ(lookup_object_hash("secure/master"), nullptr);
        release(older);
        release(newer);
    }
}

// The text a status call adds.
std::string status_text(int verbose) {
    outbuffer_t out;
    outbuf_zero(&out);
    show_otable_status(&out, verbose);
    return out.buffer ? std::string(out.buffer, size_t(out.used)) : std::string();
}

TEST_F(OTable, StatusFiguresFollowTheObjectsInTheTable) {
    int configured = config_int[OBJECT_TABLE_SIZE];
    // A verbosity of -1 returns the byte total without printing, which is why a null buffer will
    // do.
    int before = show_otable_status(nullptr, -1);
    object_t *a = named("std/room"), *b = named("std/door");
    enter_object_hash(a);
    enter_object_hash(b);
    int bytes = show_otable_status(nullptr, -1);
    EXPECT_EQ(bytes - before, 2 * 4 * 22) << "4 x 22 bytes per object";
    // The fixed part, 4 bytes per configured chain, is taken off first. With 4 chains and 2
    // objects the total is 16 + 176 = 192, and (192 - 16) / 88 gives back 2, for an average of
    // 0.50.
    int objects = (bytes - 4 * configured) / (4 * 22);
    char line[128];
    snprintf(line, sizeof line, "Obj table overhead:\t\t%8d %8d\n", 4 * configured, bytes);
    EXPECT_EQ(status_text(0), line);
    std::string text = status_text(1);
    snprintf(line, sizeof line, "Average hash chain length:       %10.2f\n", double(objects) / configured);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find("Object name hash table status:\n------------------------------\n"), 0u) << text;
    outbuffer_t out;
    outbuf_zero(&out);
    EXPECT_EQ(show_otable_status(&out, 1), 0) << "the verbose report adds no bytes";
    remove_object_hash(a);
    remove_object_hash(b);
    EXPECT_EQ(show_otable_status(nullptr, -1), before);
    release(a);
    release(b);
}

TEST(Uids, OneRecordPerNameAndRenamingInPlace) {
    userid_t *a = add_uid("Alice"), *b = add_uid("Bob");
    EXPECT_NE(a, b);
    EXPECT_EQ(add_uid("Alice"), a);
    EXPECT_STREQ(a->name, "Alice");

    set_root_uid("Root");
    // The pointer is kept so that the record's identity can be compared after root_uid is set
    // again.
    userid_t *root = root_uid;
    EXPECT_EQ(add_uid("Root"), root);
    set_root_uid("Admin");
    EXPECT_EQ(root_uid, root) << "the record is renamed, not replaced";
    EXPECT_STREQ(root->name, "Admin");
    EXPECT_EQ(add_uid("Admin"), root);
    // No record carries the old name after the renaming, so asking for it makes a new one.
    EXPECT_NE(add_uid("Root"), root);
}

}  // namespace
