// The living-name table: registration, replacement, the only-users filter,
// hidden objects without a master that allows seeing them, and removal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/outbuffer.h"
#include "core/xalloc.h"
#include "objects/living.h"
#include "objects/object.h"
#include "values/stralloc.h"

namespace {

// Wraps a bare object whose destructor takes the name out of the table before freeing it, so the
// table keeps no pointer to freed memory. The tests register names through set_living_name, then
// compare what find_living_object, list_named_livings and stat_living_objects answer. The
// destructor calls remove_living_name even for an object that got no name or whose name a test
// already removed. The table outlives each test, so named_count is compared with a starting value,
// not with a fixed number.
struct living_ob_t {
    object_t *ob;
    explicit living_ob_t(uint16_t flags) : ob(get_empty_object(0)) {
        ob->obname = int_alloc_cstring("living");
        ob->flags |= flags;
    }
    ~living_ob_t() {
        remove_living_name(ob);
        ob->flags |= O_DESTRUCTED;
        free_object(ob, "test");
    }
};

TEST(LivingNames, FindReplaceFilterRemove) {
    living_ob_t npc(O_ENABLE_COMMANDS), user(O_ENABLE_COMMANDS | O_ONCE_INTERACTIVE), idle(0);
    set_living_name(npc.ob, "guard");
    set_living_name(user.ob, "alice");
    set_living_name(idle.ob, "rock");
    const struct {
        const char *name;
        int only_users;
        object_t *found;
    } cases[] = {
        {"guard", 0, npc.ob}, {"guard", 1, nullptr}, {"alice", 1, user.ob},
        {"rock", 0, nullptr},  // commands not enabled
        {"nobody", 0, nullptr},
    };
    // The misses differ in cause: "guard" is registered but lacks O_ONCE_INTERACTIVE when only
    // users are wanted, while "nobody" was not registered.
    for (const auto &c : cases) EXPECT_EQ(find_living_object(c.name, c.only_users), c.found) << c.name;

    // Naming an object again without removing it first must drop the old entry, since an object
    // holds a single living_name.
    set_living_name(npc.ob, "captain");
    EXPECT_EQ(find_living_object("guard", 0), nullptr) << "the old name is gone";
    EXPECT_EQ(find_living_object("captain", 0), npc.ob);
    remove_living_name(npc.ob);
    EXPECT_EQ(find_living_object("captain", 0), nullptr);
    EXPECT_EQ(npc.ob->living_name, nullptr);
}

TEST(LivingNames, HiddenObjectsNeedTheMastersConsent) {
    // Commands are enabled here, so a miss can come only from O_HIDDEN.
    living_ob_t ghost(O_ENABLE_COMMANDS | O_HIDDEN);
    set_living_name(ghost.ob, "ghost");
    EXPECT_EQ(find_living_object("ghost", 0), nullptr) << "no current object that valid_hide could accept";
}

TEST(LivingNames, DestructedObjectsAreNotRegistered) {
    living_ob_t gone(O_ENABLE_COMMANDS | O_DESTRUCTED);
    set_living_name(gone.ob, "gone");
    EXPECT_EQ(gone.ob->living_name, nullptr);
}

// The count of named objects the statistics report.
int named_count() {
    outbuffer_t out;
    outbuf_zero(&out);
    stat_living_objects(&out);
    std::string text(out.buffer, size_t(out.used));
    int n = -1;
    double average;
    EXPECT_EQ(text.find("Hash table of living objects:\n-----------------------------\n"), 0u) << text;
    // The inner find stops at the end of the title and the outer one at the end of the dashes, so
    // parsing starts on the third line. A result of 2 means both numbers were read; n stays -1 if
    // the first was not.
    EXPECT_EQ(sscanf(text.c_str() + text.find('\n', text.find('\n') + 1) + 1,
                     "%d living named objects, average search length: %lf\n", &n, &average),
              2)
        << text;
    return n;
}

TEST(LivingNames, TheListingAndTheStatisticsFollowTheTable) {
    int before = named_count();
    living_ob_t a(O_ENABLE_COMMANDS), b(O_ENABLE_COMMANDS | O_HIDDEN), idle(0);
    set_living_name(a.ob, "anna");
    set_living_name(b.ob, "bert");
    set_living_name(idle.ob, "stone");
    // The statistics count "stone" as well, although the listing below leaves it out.
    EXPECT_EQ(named_count(), before + 3);
    std::vector<object_t *> listed;
    list_named_livings(&listed);
    auto has = [&](object_t *ob) { return std::find(listed.begin(), listed.end(), ob) != listed.end(); };
    EXPECT_TRUE(has(a.ob) && has(b.ob)) << "hidden ones too: the caller decides";
    EXPECT_FALSE(has(idle.ob)) << "commands not enabled";
    remove_living_name(b.ob);
    EXPECT_EQ(named_count(), before + 2);
}

}  // namespace
