// Code generation checked through dump_prog listings: statement values,
// loop tests, fused branches, number encodings, grouped pushes, switch
// tables, foreach exits and constant folding.
#include "bytecode/code_walk.h"
#include "compile_fixture.h"

namespace {

// Compiles short LPC sources through the fixture and checks the code made from them, mostly by
// looking for pieces of the listing with has() and count_of(). Where the text says too little, a
// test calls compile(), looks into the program itself and gives it back with free_prog(). Many
// search pieces carry an address, a colon, a blank or a line feed, so that one instruction isn't
// taken for another with a similar name: ": branch " doesn't match "bbranch". The listing is
// attached to each check, as a failure is hard to read without it.
int count_of(const std::string &text, const std::string &piece) {
    int n = 0;
    for (size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + 1)) n++;
    return n;
}

TEST_F(CompileTest, IncrementStatementHasNoPop) {
    std::string l = listing_of("void f() { int x; x++; }");
    EXPECT_TRUE(has(l, "local_lvalue LV0\n")) << l;
    EXPECT_TRUE(has(l, "inc(x)")) << l;
    // As a statement, x++ has no use for its value. The form that leaves a value on the stack
    // would need a pop after it, so neither may appear.
    EXPECT_FALSE(has(l, "pop")) << l;
    EXPECT_FALSE(has(l, "x++")) << l;
}

TEST_F(CompileTest, ForLoopOverLocalsUsesFusedTestAndJumpsToItFirst) {
    std::string l = listing_of("void f(int n) { int i, s; for (i = 0; i < n; i++) s += i; }");
    // Arguments are numbered before the other locals: n is LV0, i is LV1 and s is LV2.
    EXPECT_TRUE(has(l, "loop_incr LV1\n")) << l;
    EXPECT_TRUE(has(l, "loop_cond_local LV1 < LV0 bbranch_when_non_zero")) << l;
    // The loop begins with a forward branch to its test.
    size_t branch = l.find(": branch ");
    ASSERT_NE(branch, std::string::npos) << l;
    EXPECT_LT(branch, l.find("loop_cond_local")) << l;
}

TEST_F(CompileTest, LoopTestsAgainstNumbersAndCountdowns) {
    // The first loop compares with a constant, the second counts down and tests in one
    // instruction. Its empty body leaves nothing else to run.
    std::string l = listing_of("void f() { int i; while (i < 10) i++; while (i--) ; }");
    EXPECT_TRUE(has(l, "loop_cond_number LV0 < 10 bbranch_when_non_zero")) << l;
    EXPECT_TRUE(has(l, "while_dec LV0--, branch")) << l;
}

TEST_F(CompileTest, EndlessLoopHasNoInitialBranch) {
    std::string l = listing_of("void f() { int i; while (1) { if (i) break; } }");
    // The blank after the name matters: it excludes the conditional bbranch_when_non_zero, since a
    // test of the constant 1 isn't needed.
    EXPECT_TRUE(has(l, "bbranch ")) << l;
    // The first instruction is the body's test, not a branch to the loop test.
    EXPECT_TRUE(has(l, "0000: local LV0")) << l;
}

TEST_F(CompileTest, EqualityTestBranchesWithBranchNe) {
    std::string l = listing_of("int f(int a, int b) { if (a == b) return 1; return 2; }");
    EXPECT_TRUE(has(l, "branch_ne")) << l;
    // The comparison and the jump are one instruction, so no separate == may be left to push a
    // result.
    EXPECT_FALSE(has(l, "==")) << l;
}

TEST_F(CompileTest, ComparisonWithZeroBecomesNot) {
    std::string l = listing_of("int f(int a) { return a == 0; } int g(int a) { return 0 == a; }");
    // One for each function, so the zero is recognised on either side. The colon and blanks keep
    // "!=" from counting.
    EXPECT_EQ(count_of(l, ": ! "), 2) << l;
}

TEST_F(CompileTest, NumberEncodings) {
    struct number_case_t {
        const char *value;
        const char *code;
    } cases[] = {
        {"0", "const0"}, {"1", "const1"}, {"64", "byte 64"}, {"256", "number 256"},
        {"-255", "-byte -255"}, {"-256", "number -256"}, {"63", "byte 63"},
    };
    // Address 0000 ties the check to the first instruction, so -255 must be a single constant and
    // not 255 followed by a negation. The limits lie at one byte: -255 still has a short form, 256
    // and -256 need the full number.
    for (const number_case_t &c : cases) {
        std::string l = listing_of(std::string("int f() { return ") + c.value + "; }");
        EXPECT_TRUE(has(l, std::string("0000: ") + c.code)) << c.value << "\n" << l;
    }
}

TEST_F(CompileTest, FourLocalPushesFormOneGroup) {
    // All four arguments are pushed by a single instruction, in the order of the array.
    std::string l = listing_of("mixed f(int a, int b, int c, int d) { return ({ a, b, c, d }); }");
    EXPECT_TRUE(has(l, "push local 0, local 1, local 2, local 3\n")) << l;
}

TEST_F(CompileTest, GroupedPushEndsAtAJumpTarget) {
    std::string l = listing_of("mixed f(int c) { return ({ c ? 1 : 2, 3 }); }");
    // The 3 is pushed after the join point of ?:, on its own.
    EXPECT_FALSE(has(l, "number 2, number 3")) << l;
    // When c is true the code jumps over the 2 to the push of 3. Were both numbers in one group,
    // that jump would have no instruction of its own to land on and the 3 would be lost.
    EXPECT_TRUE(has(l, "byte 3\n")) << l;
}

TEST_F(CompileTest, ThreeHundredConstantsMakeTwoGroups) {
    std::string items;
    // The values run from 0 to 59 over and over, so each stays small and only their number, 300,
    // forces a second group. The aggregate must still count all of them.
    for (int i = 0; i < 300; i++) items += std::to_string(i % 60) + ",";
    std::string l = listing_of("mixed f() { return ({ " + items + " }); }");
    EXPECT_EQ(count_of(l, ": push "), 2) << l;
    EXPECT_TRUE(has(l, "aggregate 300")) << l;
}

TEST_F(CompileTest, SwitchTables) {
    // Labels 1, 2 and 3 have no gaps; 1, 5 and 9 below are as many but do. The different type
    // shows that the choice depends on the spacing and not on the count.
    std::string direct = listing_of("int f(int a) { switch (a) { case 1: return 4; case 2: return 5; case 3: return 6; } }");
    EXPECT_TRUE(has(direct, "type: fe")) << direct;
    std::string sorted = listing_of("int f(int a) { switch (a) { case 1: return 4; case 5: return 5; case 9: return 6; } }");
    EXPECT_TRUE(has(sorted, "type: f1")) << sorted;
    std::string strings = listing_of("int f(string a) { switch (a) { case \"x\": return 1; default: return 2; } }");
    EXPECT_TRUE(has(strings, "type: 0f")) << strings;
}

TEST_F(CompileTest, EmptyCaseRangeIsDropped) {
    // The range 5..3 starts above its end and can match nothing. It must vanish without an error
    // and without an entry.
    std::string l = listing_of("int f(int a) { switch (a) { case 5..3: return 1; case 7: return 2; } return 0; }");
    // Only the label 7 is in the table (one entry: d = 0).
    EXPECT_TRUE(has(l, "type: f0")) << l;
}

TEST_F(CompileTest, ReturnInsideTwoForeachLoopsExitsBoth) {
    std::string l = listing_of(
        "int f(mixed *a) { foreach (mixed x in a) foreach (mixed y in a) if (x == y) return 1; return 0; }");
    // The first plain return is the one inside the loops; "return 0" is listed under another name.
    // Both exits must come before it, so that each loop's state is removed before the function is
    // left.
    size_t ret = l.find(": return \n");
    ASSERT_NE(ret, std::string::npos) << l;
    std::string before = l.substr(0, ret);
    size_t last_exit = before.rfind("exit_foreach");
    size_t second_exit = before.rfind("exit_foreach", last_exit - 1);
    EXPECT_NE(second_exit, std::string::npos) << l;
    // Exactly two in all, so the normal end of a loop adds none.
    EXPECT_EQ(count_of(l, "exit_foreach"), 2) << l;
}

TEST_F(CompileTest, BreakOutOfForeachExitsOnce) {
    std::string l = listing_of("void f(mixed *a) { foreach (mixed x in a) { if (x) break; } }");
    // The one exit belongs to the break; running to the end of the array needs no other.
    EXPECT_EQ(count_of(l, "exit_foreach"), 1) << l;
    EXPECT_TRUE(has(l, "next_foreach")) << l;
}

TEST_F(CompileTest, EmptyFunctionEndsInReturn) {
    std::string l = listing_of("void f() {} void g() {}");
    EXPECT_EQ(count_of(l, "return_zero"), 2) << l;
}

TEST_F(CompileTest, ConstantsFoldAsAtRunTime) {
    // 1 << 33 gives 2 because the shift count wraps at 32. Division and remainder round toward
    // zero: -3 and -1. 1 | 2 ^ 3 is 1 | 1 = 1, where working from left to right would give 0, and
    // 2 + 3 << 1 is 5 << 1 = 10. The lowest int divided by -1 doesn't fit in 32 bits and must wrap
    // to itself, with remainder 0.
    struct fold_case_t {
        const char *expr;
        const char *code;
    } cases[] = {
        {"1 << 33", "byte 2"},         {"-7 / 2", "-byte -3"},     {"-7 % 2", "-byte -1"},
        {"1 + 2.5", "real 3.500000"},  {"\"abc\" + \"def\"", "short_string \"abcdef\""},
        {"1 | 2 ^ 3", "const1"},       {"2 + 3 << 1", "byte 10"}, 
        {"(-2147483647 - 1) / -1", "number -2147483648"}, {"(-2147483647 - 1) % -1", "const0"},
    };
    for (const fold_case_t &c : cases) {
        std::string l = listing_of(std::string("mixed f() { return ") + c.expr + "; }");
        EXPECT_TRUE(has(l, std::string("0000: ") + c.code)) << c.expr << "\n" << l;
    }
}

TEST_F(CompileTest, JoinedStringIsOneProgramString) {
    program_t *p = compile("string f() { return \"abc\" + \"def\"; }");
    ASSERT_NE(p, nullptr) << joined_messages();
    int found = 0;
    // Neither half may stay behind in the string table, and the joined text must be there once.
    for (int i = 0; i < p->num_strings; i++) {
        EXPECT_STRNE(p->strings[i], "abc");
        EXPECT_STRNE(p->strings[i], "def");
        if (!strcmp(p->strings[i], "abcdef")) found++;
    }
    EXPECT_EQ(found, 1);
    free_prog(p, true);
}

TEST_F(CompileTest, UnusedComparisonWarns) {
    program_t *p = compile("void f(int a) { a == 1; }");
    ASSERT_NE(p, nullptr);
    // Must be an ASSERT, as the next line reads element 0.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "test.c line 1: Warning: Value of conditional expression is unused\n");
    free_prog(p, true);
}

TEST_F(CompileTest, GlobalInitializerBecomesLastFunction) {
    program_t *p = compile("int x = 5;\nint f() { return x; }\n");
    ASSERT_NE(p, nullptr) << joined_messages();
    // x comes first in the source, yet f is function 0 and the initialiser function 1, with the
    // last runtime slot.
    ASSERT_EQ(p->num_defined_functions, 2);
    EXPECT_STREQ(p->defined_functions[1].name, "#global_init#");
    EXPECT_EQ(p->defined_functions[1].slot, p->num_runtime_functions - 1);
    free_prog(p, true);
}

TEST_F(CompileTest, FunctionalsWithGlobalsAreNotBindable) {
    std::string l = listing_of("int x; function f() { return (: $1 + x :); } function g() { return (: $1 + $2, 10 :); }");
    EXPECT_TRUE(has(l, "(::) <functional, 1 args>")) << l;
    EXPECT_TRUE(has(l, "<functional, 2 args>")) << l;
    program_t *p = compile("int x; function f() { return (: $1 + x :); }");
    ASSERT_NE(p, nullptr);
    // kind byte after the opcode: 69 = functional that uses the program.
    bool found = false;
    // Looks at every offset, not just at the starts of instructions. The bound leaves room for the
    // byte after the opcode.
    for (int i = 0; i + 1 < p->code_size; i++)
        if (p->code[i] == F_FUNCTION_CONSTRUCTOR && p->code[i + 1] == (FP_FUNCTIONAL | FP_NOT_BINDABLE)) found = true;
    EXPECT_TRUE(found);
    free_prog(p, true);
}

// The initialiser code is moved behind the functions once all are compiled;
// the absolute addresses of a switch inside an anonymous function there
// must move with it.
TEST_F(CompileTest, SwitchInAnInitializerKeepsItsAddressesAfterTheMove) {
    program_t *p = compile(
        "int g() { return 1; }\n"
        "function f = function(int x) { switch (x) { case 1: return 11; case 5: return 55; case 9: return 33; "
        "default: return 7; } };\n"
        "function h = function(string s) { switch (s) { case \"a\": return 11; case \"b\": return 55; } return 7; };\n");
    ASSERT_NE(p, nullptr) << joined_messages();
    int init = find_defined_function(p, findstring("#global_init#"));
    ASSERT_GE(init, 0);
    // g() is compiled before the initialisers, so both switches must lie behind this address after
    // the move.
    const size_t init_start = p->defined_functions[init].address;
    const unsigned char *code = p->code;
    // Tells which case an address leads to by the number pushed there: "return 11" starts with a
    // byte push of 11. Any other instruction gives -1, so an address that wasn't moved shows up as
    // a mismatch.
    auto pushes = [&](size_t target) { return code[target] == F_BYTE ? code[target + 1] : -1; };
    int tables = 0;
    bool walked = walk_code(code, p->code_size, [](size_t) {}, [&](size_t at, size_t start, size_t end) {
        tables++;
        EXPECT_GT(at, init_start);
        // The default address must point between the switch and its table, where the case bodies
        // are.
        size_t deflt = load_short(code + at + SWITCH_DEFAULT_OFFSET);
        EXPECT_GT(deflt, at);
        EXPECT_LT(deflt, start);
        if (switch_is_string(code[at + SWITCH_TYPE_OFFSET])) {
            ASSERT_EQ(end - start, 2u * SWITCH_STRING_ENTRY_SIZE);
            for (size_t e = start; e < end; e += SWITCH_STRING_ENTRY_SIZE) {
                // The keys are addresses of shared strings, so their order in the table isn't
                // known beforehand. The wanted number is therefore chosen by key and not by
                // position.
                uintptr_t key = load_pointer_key(code + e);
                int want = key == reinterpret_cast<uintptr_t>(findstring("a")) ? 11 : 55;
                EXPECT_EQ(pushes(load_short(code + e + SWITCH_STRING_KEY_SIZE)), want);
            }
            return;
        }
        EXPECT_EQ(pushes(deflt), 7);
        ASSERT_EQ(end - start, 3u * SWITCH_INT_ENTRY_SIZE);
        // Integer keys are in rising order, 1, 5 and 9, so position is enough here. The + 4 skips
        // the key to reach the address.
        const int wanted[] = {11, 55, 33};
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(pushes(load_short(code + start + i * SWITCH_INT_ENTRY_SIZE + 4)), wanted[i]) << i;
    });
    EXPECT_TRUE(walked);
    // Without this count the checks in the callback could be skipped unnoticed: one table for each
    // of the two switches.
    EXPECT_EQ(tables, 2);
    free_prog(p, true);
}

}  // namespace
