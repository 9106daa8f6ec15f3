// The regular-expression engine where LPC cannot reach it: random patterns
// checked against the C library's POSIX matcher, regsub, the regerror
// modes, the editor's escaped parentheses, searches from inside a text, group
// positions, a subject too deep for the backtrack stack, and searches that
// exhaust the budget.
#include <gtest/gtest.h>
#include <regex.h>

#include <random>
#include <string>
#include <vector>

#include "driver/driver_state.h"
#include "efun_run_fixture.h"
#include "interpreter/regexp.h"
#include "values/object.h"

namespace {

// Drives the engine directly: regcomp builds a program, regexec searches and leaves the group
// positions in that same program, and regsub expands a template from them, so the calls must come
// in that order. Failures return null or 0, and in efun mode the message lands in the global
// regexp_error. The fixture resets that global, the user mode and the evaluation budget around
// each test. The last tests run LPC code instead, to see the budget end a search.
struct RegexpTest : ::testing::Test {
    void SetUp() override {
        regexp_user = REGEXP_USER_EFUN;
        regexp_error = nullptr;
        max_cost = eval_cost = RESET_MAX_COST;
    }
    // A test may have pointed command_giver at one of its own locals, which is gone by the time
    // the next test runs.
    void TearDown() override {
        regexp_user = 0;
        regexp_error = nullptr;
        regexp_tell_user = nullptr;
        command_giver = nullptr;
    }
};

// Frees the program at the end of the scope, also when an assertion leaves the test early. It must
// not be copied, since both copies would free the same program. prog is null when the pattern was
// refused.
struct regexp_owner_t {
    regexp_t *prog;
    explicit regexp_owner_t(const char *pattern, int parens_escaped = 0) : prog(regcomp(pattern, parens_escaped)) {}
    ~regexp_owner_t() { free_regexp(prog); }
};

// The text of group n of the last match, or "-" when it took no part.
std::string group(const regexp_t *prog, int n) {
    if (!prog->startp[n]) return "-";
    // Both pointers lead into the subject itself, so that text must still exist, unchanged, when
    // this is called.
    return std::string(prog->startp[n], size_t(prog->endp[n] - prog->startp[n]));
}

// Patterns from the operators shared with POSIX extended expressions ("^"
// and "$" anchor anywhere in both) over short subjects: whenever both
// accept a pattern they agree on whether it matches and where the leftmost
// match starts. Where it ends may differ (first match against longest).
TEST_F(RegexpTest, AgreesWithPosixOnWhetherAndWhereAMatchStarts) {
    const char symbols[] = "ab()|*+?.[]^$-";
    const char letters[] = "ab-";
    // The fixed seed gives the same patterns and subjects in each run, so a failure can be
    // repeated.
    std::mt19937 rng(20240417);
    int compared = 0;
    for (int i = 0; i < 40000; i++) {
        std::string pattern, subject;
        for (auto n = rng() % 14; n; n--) pattern += symbols[rng() % (sizeof symbols - 1)];
        for (auto n = rng() % 8; n; n--) subject += letters[rng() % (sizeof letters - 1)];
        regex_t posix;
        // A pattern the C library refuses leaves nothing to free, so skipping before regfree is
        // right.
        if (::regcomp(&posix, pattern.c_str(), REG_EXTENDED)) continue;
        regexp_owner_t r(pattern.c_str());
        regmatch_t where[1];
        int posix_matched = ::regexec(&posix, subject.c_str(), 1, where, 0) == 0;
        regfree(&posix);
        if (!r.prog) continue;
        compared++;
        int matched = regexec(r.prog, subject.c_str());
        ASSERT_EQ(matched, posix_matched) << pattern << " on " << subject;
        if (matched) {
            ASSERT_EQ(r.prog->startp[0] - subject.c_str(), where[0].rm_so) << pattern << " on " << subject;
        }
    }
    // Keeps the test from passing emptily if one of the two compilers began to refuse nearly
    // everything.
    EXPECT_GT(compared, 5000);
}

TEST_F(RegexpTest, RegsubExpandsTheMatchAndItsGroups) {
    struct regsub_case_t {
        const char *pattern, *subject, *source, *result;
    };
    // "&" and "\0" stand for the whole match, and a group that took no part expands to nothing,
    // hence "<><b>". In the fourth row "\&" gives a plain "&" and a doubled backslash gives one,
    // while "\n" keeps its backslash because n has no special meaning.
    const regsub_case_t cases[] = {
        {"b", "abc", "[&]", "[b]"},
        {"(a+)(b*)", "xaabbby", "\\2-\\1-\\0", "bbb-aa-aabbb"},
        {"(a)|(b)", "b", "<\\1><\\2>", "<><b>"},
        {"x", "x", "\\&\\\\\\n&", "&\\\\nx"},
        {"(((((((((a)))))))))", "a", "\\9\\8", "aa"},
        {"b", "abc", "", ""},
    };
    for (const regsub_case_t &c : cases) {
        regexp_owner_t r(c.pattern);
        ASSERT_NE(r.prog, nullptr) << c.pattern;
        ASSERT_EQ(regexec(r.prog, c.subject), 1) << c.pattern;
        char buf[64];
        EXPECT_STREQ(regsub(r.prog, c.source, buf, sizeof buf), c.result) << c.source;
    }
}

TEST_F(RegexpTest, RegsubRefusesWhatDoesNotFit) {
    regexp_owner_t r("b+");
    ASSERT_EQ(regexec(r.prog, "abbc"), 1);
    char buf[8];
    // "[bb]" is four characters, so with the NUL a size of 5 just fits and 4 does not. The size
    // argument sets the limit here, not the real length of buf.
    EXPECT_STREQ(regsub(r.prog, "[&]", buf, 5), "[bb]") << "the text and its NUL fill the buffer exactly";
    EXPECT_EQ(regsub(r.prog, "[&]", buf, 4), nullptr);
    EXPECT_STREQ(regexp_error, "line too long\n");
    EXPECT_EQ(regsub(r.prog, "&", buf, 2), nullptr) << "a group longer than the room";
    EXPECT_EQ(regsub(r.prog, "", buf, 0), nullptr) << "no room for the NUL";
}

TEST_F(RegexpTest, BrokenArgumentsAreReportedNotFollowed) {
    char buf[16];
    EXPECT_EQ(regcomp(nullptr, 0), nullptr);
    EXPECT_STREQ(regexp_error, "NULL argument\n");
    EXPECT_EQ(regexec(nullptr, "a"), 0);
    EXPECT_STREQ(regexp_error, "NULL parameter\n");
    EXPECT_EQ(regsub(nullptr, "&", buf, sizeof buf), nullptr);
    EXPECT_STREQ(regexp_error, "NULL parm to regsub\n");

    regexp_owner_t r("a(b)");
    ASSERT_EQ(regexec(r.prog, "ab"), 1);
    // A group that spans a NUL: the subject changed under the match.
    const char changed[] = "a\0b";
    // The group now covers three bytes with a NUL in the middle, which a group taken from a C
    // string can never contain.
    r.prog->startp[1] = changed;
    r.prog->endp[1] = changed + 3;
    EXPECT_EQ(regsub(r.prog, "\\1", buf, sizeof buf), nullptr);
    EXPECT_STREQ(regexp_error, "damaged match string\n");

    // Both regexec and regsub check the first byte of the program before they use the rest. This
    // damage comes last because the program cannot be used afterwards.
    r.prog->program[0] = 0;
    EXPECT_EQ(regexec(r.prog, "ab"), 0);
    EXPECT_STREQ(regexp_error, "corrupted program\n");
    EXPECT_EQ(regsub(r.prog, "&", buf, sizeof buf), nullptr);
    EXPECT_STREQ(regexp_error, "damaged regexp fed to regsub\n");
}

TEST_F(RegexpTest, RegerrorFollowsTheUserMode) {
    // The callback captures nothing, so the list it fills has to be static, and it is cleared
    // because a static outlives one run of the test.
    static std::vector<std::pair<object_t *, std::string>> told;
    told.clear();
    regexp_tell_user = [](object_t *user, const char *text) { told.emplace_back(user, text); };
    object_t user{};
    command_giver = &user;

    regexp_user = 0;
    EXPECT_EQ(regcomp("(", 0), nullptr);
    EXPECT_EQ(regexp_error, nullptr) << "mode 0 drops the message";
    EXPECT_TRUE(told.empty());

    regexp_user = REGEXP_USER_ED;
    EXPECT_EQ(regcomp("[z-a]", 0), nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, &user);
    EXPECT_EQ(told[0].second, "ed: regular expression error: invalid [] range\n");
    EXPECT_EQ(regexp_error, nullptr);

    // A destructed command giver and a missing one are treated alike: the message is dropped, and
    // the count stays at 1.
    user.flags |= O_DESTRUCTED;
    EXPECT_EQ(regcomp("(", 0), nullptr);
    command_giver = nullptr;
    EXPECT_EQ(regcomp("(", 0), nullptr);
    EXPECT_EQ(told.size(), 1u) << "nobody to tell";

    regexp_user = REGEXP_USER_EFUN;
    EXPECT_EQ(regcomp("x**", 0), nullptr);
    EXPECT_STREQ(regexp_error, "nested *?+\n");
}

TEST_F(RegexpTest, EscapedParenthesesGroupForTheEditor) {
    // With the flag set, the escaped parentheses group and the plain ones are literal, so the
    // subject needs a real "(b)". Without it the roles swap, and the only group in the same
    // pattern is the b.
    regexp_owner_t ed("\\(a*\\)(b)", 1);
    ASSERT_NE(ed.prog, nullptr);
    EXPECT_EQ(regexec(ed.prog, "xaa(b)"), 1);
    EXPECT_EQ(group(ed.prog, 0), "aa(b)");
    EXPECT_EQ(group(ed.prog, 1), "aa");
    EXPECT_EQ(regexec(ed.prog, "aab"), 0);

    regexp_owner_t efun("\\(a*\\)(b)", 0);
    EXPECT_EQ(regexec(efun.prog, "(aa)b"), 1);
    EXPECT_EQ(group(efun.prog, 1), "b");

    EXPECT_EQ(regcomp("\\(a", 1), nullptr);
    EXPECT_STREQ(regexp_error, "unmatched ()\n");
}

TEST_F(RegexpTest, ASearchFromInsideTheTextKeepsItsStart) {
    struct from_case_t {
        const char *pattern, *text;
        int from;
        int found;   // 1 when a match starts at or after from
        int at;      // where it starts
    };
    // The search gets both the start of the text and the place to begin, so anchors can look at
    // the character before that place. When found is 0, at is only a filler and is not compared.
    const from_case_t cases[] = {
        {"^a", "aa", 1, 0, 0},        // "^" is the start of the text, not of the search
        {"\\<a", "aa", 1, 0, 0},     // the character before the search counts for a word start
        {"\\<a", "a a", 1, 1, 2},
        {"a\\>", "ab a", 0, 1, 3},
        {"a", "aa", 1, 1, 1},
        {"x*", "ab", 2, 1, 2},        // an empty match at the very end
        {"b", "abc", 2, 0, 0},
    };
    for (const from_case_t &c : cases) {
        regexp_owner_t r(c.pattern);
        ASSERT_NE(r.prog, nullptr) << c.pattern;
        EXPECT_EQ(regexec_from(r.prog, c.text, c.text + c.from), c.found) << c.pattern << " in " << c.text;
        if (c.found) {
            EXPECT_EQ(r.prog->startp[0] - c.text, c.at) << c.pattern;
        }
    }
}

TEST_F(RegexpTest, GroupsKeepTheirLastPass) {
    struct group_case_t {
        const char *pattern, *subject;
        std::vector<std::string> groups;  // 0, 1, 2, ...
    };
    // A group keeps what it matched in its last pass, even if a later pass took another branch: on
    // "ab" the second pass sets group 3 to b and group 2 still holds a. Alternatives are tried in
    // order, so "(a|ab)" settles for a once "bcd" can follow, and "(a*)" gives back one letter for
    // the next group.
    const group_case_t cases[] = {
        {"(a|b)*c", "xabac", {"abac", "a"}},
        {"((a)|(b))+", "ab", {"ab", "b", "a", "b"}},
        {"(x)?y", "y", {"y", "-"}},
        {"(a*)(a)", "aaa", {"aaa", "aa", "a"}},
        {"(a|ab)(c|bcd)", "abcd", {"abcd", "a", "bcd"}},
        {"([a-z]+) ([0-9]+)", "go 42", {"go 42", "go", "42"}},
    };
    for (const group_case_t &c : cases) {
        regexp_owner_t r(c.pattern);
        ASSERT_EQ(regexec(r.prog, c.subject), 1) << c.pattern;
        for (size_t i = 0; i < c.groups.size(); i++) EXPECT_EQ(group(r.prog, int(i)), c.groups[i]) << c.pattern << " " << i;
        for (size_t i = c.groups.size(); i < NSUBEXP; i++) EXPECT_EQ(r.prog->startp[i], nullptr);
    }
}

TEST_F(RegexpTest, TooDeepASubjectFailsAndTheNextSearchWorks) {
    std::string subject;
    for (int i = 0; i < 200000; i++) subject += "ab";
    regexp_owner_t r("(ab)*c");
    // The budget is raised so far that the depth limit, not the cost, is what stops the search.
    eval_cost = max_cost = 1 << 30;
    EXPECT_EQ(regexec(r.prog, subject.c_str()), 0) << "without the c";
    EXPECT_EQ(regexp_error, nullptr);
    subject += "c";
    // This text does match, yet the result is 0 because 200000 passes of the group are too many to
    // remember for backtracking. Only regexp_error tells this apart from a plain failure.
    EXPECT_EQ(regexec(r.prog, subject.c_str()), 0);
    EXPECT_STREQ(regexp_error, "regexp too deep\n");
    regexp_error = nullptr;
    EXPECT_EQ(regexec(r.prog, "ababc"), 1);
    EXPECT_EQ(regexp_error, nullptr);
    EXPECT_EQ(group(r.prog, 1), "ab");
}

// The efuns and sscanf run as LPC code (the test environment installs the
// efun layer's hooks).
struct RegexpBudgetTest : EfunTest {};

TEST_F(RegexpBudgetTest, ExplosiveSearchesEndInTheBudgetError) {
    // Each subject would match in the end, at its last letter, but the starts before it must fail
    // first. Thirty letters can be split among the passes of "(a+)*" in 2^29 ways, and 300 letters
    // can be shared among seven stars in even more, so the budget runs out long before that.
    const char *bodies[] = {
        "return regexp(repeat_string(\"a\", 30) + \"cb\", \"(a+)*b\");",
        "return regexp(repeat_string(\"a\", 300) + \"bc\", \"a*a*a*a*a*a*a*c\");",
        "return regexp(({ \"x\", repeat_string(\"a\", 30) + \"cb\" }), \"(aa*)*b\");",
        "return reg_assoc(repeat_string(\"a\", 30) + \"cb\", ({ \"(a|aa)+b\" }), ({ 1 }));",
        "string s; return sscanf(repeat_string(\"a\", 30) + \"cb\", \"%((a+)*b)\", s);",
    };
    testing::internal::CaptureStderr();
    for (const char *b : bodies) EXPECT_EQ(body(b), "error *Too long evaluation. Execution aborted.\n") << b;
    // This one is refused when the pattern is compiled, before any search: a starred group that
    // can be empty could repeat without moving on.
    EXPECT_EQ(expr("regexp(repeat_string(\"a\", 30), \"(a*)*b\")"), "error **+ operand could be empty\n");
    testing::internal::GetCapturedStderr();
    // With the b right after the letters, the first greedy try succeeds, so the pattern costs
    // little.
    EXPECT_EQ(expr("regexp(repeat_string(\"a\", 30) + \"b\", \"(a+)*b\")"), "1") << "the same pattern when it matches";
}

TEST_F(RegexpBudgetTest, LongRepeatsAreCharged) {
    eval_cost = max_cost;
    EXPECT_EQ(expr("regexp(repeat_string(\"a\", 80000), \"^a*$\")"), "1");
    // The bound is 80000 / 16 = 5000 units, so the repeat must cost more than one unit for every
    // 16 characters. The pattern matches without backtracking, which leaves the scan itself as the
    // thing being charged.
    EXPECT_LT(eval_cost, max_cost - 80000 / 16) << "each repeated character costs";
}

}  // namespace
