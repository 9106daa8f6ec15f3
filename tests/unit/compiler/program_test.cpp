// Program format: assembling programs, slot compression and resolution
// through inherits, function sorting, variable names, line lookup,
// reference counting and the limit checks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "bytecode/bytecode.h"
#include "bytecode/program.h"
#include "hand_program.h"

namespace {

// Programs are put together by hand with hand_program_t, without the compiler, and then examined
// through the lookup functions of the program format. A test describes functions, strings,
// variables and inherits, calls build(), and owns one reference to the result, which it gives back
// with free_prog. Several tests compare total_num_prog_blocks before and after to see when a
// program's memory really goes. The later tests do the same for the line table, whose pieces of
// code are mapped to absolute lines and from there to a file and a line, and for the limits on the
// table sizes.
const std::vector<unsigned char> RETURN_ONE = {F_CONST1, F_RETURN};

// A base program "base.c" with n functions f0 .. f<n-1>.
program_t *make_base(int n, const char *name = "base.c") {
    // The argument and local counts vary with the number, so that neighbouring functions differ:
    // f5 gets 5 % 3 = 2 arguments and 5 % 2 = 1 local. The caller owns the one reference of the
    // result.
    hand_program_t b(name);
    for (int i = 0; i < n; i++) b.define(("f" + std::to_string(i)).c_str(), RETURN_ONE, i % 3, i % 2);
    return b.build();
}

TEST(Program, EmptyProgramHasEmptyTablesAndAZeroIndex) {
    // Only the difference to this count is tested, so programs that exist already do not matter.
    int blocks = total_num_prog_blocks;
    hand_program_t h("empty.c");
    program_t *p = h.build();
    EXPECT_EQ(p->num_defined_functions, 0);
    EXPECT_EQ(p->num_runtime_functions, 0);
    EXPECT_EQ(p->num_inherits, 0);
    EXPECT_EQ(p->inherits, nullptr);
    const slot_index_t &ix = *p->slot_index;
    // The four fields are joined with OR, so the result is zero only when each of them is zero.
    EXPECT_EQ(ix.first_defined | ix.first_indexed | ix.num_unindexed | ix.num_unstored, 0);
    EXPECT_EQ(p->ref_count, 1u);
    EXPECT_EQ(total_num_prog_blocks, blocks + 1);
    free_prog(p, true);
    EXPECT_EQ(total_num_prog_blocks, blocks);
}

TEST(Program, IdNumbersAreFreshPerProgram) {
    program_t *a = make_base(1, "a.c");
    program_t *b = make_base(1, "b.c");
    EXPECT_GT(a->id_number, 0u);
    // No other program may be built between these two, as the numbers are expected to be
    // consecutive.
    EXPECT_EQ(b->id_number, a->id_number + 1);
    free_prog(a, true);
    free_prog(b, true);
}

TEST(Program, TablesHoldingPointersAreAligned) {
    hand_program_t h("align.c");
    h.define("x", {F_CONST0, F_RETURN});
    h.string("s");
    h.variable("v", CT_INT);
    program_t *base = make_base(1);
    h.inherit(base);
    // The builder holds its own reference from inherit(), so the base can be released before
    // build() and still ends up in the finished program.
    free_prog(base, true);
    program_t *p = h.build();
    for (const void *t : {static_cast<const void *>(p->defined_functions), static_cast<const void *>(p->strings),
                          static_cast<const void *>(p->variable_names), static_cast<const void *>(p->inherits)})
        EXPECT_EQ(reinterpret_cast<uintptr_t>(t) % alignof(void *), 0u);
    free_prog(p, true);
}

// The five inherited slots come first and the program's own function follows at slot 5. The
// inherited ones can be worked out from the inherit table, so all five are left out of the stored
// slots, and find_func_entry has to compute their entries.
TEST(Program, InheritingWithoutOverridesStoresNoInheritedSlots) {
    program_t *base = make_base(5);
    hand_program_t h("child.c");
    h.inherit(base);
    h.define("own", RETURN_ONE, 1, 2);
    program_t *p = h.build();
    EXPECT_EQ(p->num_runtime_functions, 6);
    EXPECT_EQ(p->slot_index->first_defined, 5);
    EXPECT_EQ(p->slot_index->num_unstored, 5);
    for (int s = 0; s < 5; s++) {
        function_slot_t e = find_func_entry(p, s);
        EXPECT_EQ(e.inh.inherit_index, 0);
        EXPECT_EQ(e.inh.inherited_slot, s);
        EXPECT_EQ(resolved_name(p, s), "base.c:f" + std::to_string(s));
    }
    function_target_t own = resolve_function_slot(p, 5);
    EXPECT_EQ(own.prog, p);
    EXPECT_EQ(own.num_args, 1);
    EXPECT_EQ(own.num_locals, 2);
    EXPECT_STREQ(p->defined_functions[own.definition].name, "own");
    free_prog(base, true);
    free_prog(p, true);
}

// Whichever slots the compression leaves out, each slot must resolve to the right program. The
// patterns place overrides at the start, at the end, in the middle and scattered, and the bases of
// 300 functions go beyond what a one-byte position can number.
TEST(Program, OverriddenSlotsResolveWhateverTheCompression) {
    struct pattern_t {
        const char *what;
        int base_functions;
        bool (*overridden)(int slot);
    } patterns[] = {
        {"first 260 of 300", 300, [](int s) { return s < 260; }},
        {"every third of 300", 300, [](int s) { return s % 3 == 0; }},
        {"all but one of 300", 300, [](int s) { return s != 150; }},
        {"only the last", 40, [](int s) { return s == 39; }},
        {"only the first", 40, [](int s) { return s == 0; }},
        {"two in the middle", 10, [](int s) { return s == 2 || s == 5; }},
        {"none", 10, [](int) { return false; }},
        {"all", 10, [](int) { return true; }},
    };
    for (const pattern_t &pat : patterns) {
        program_t *base = make_base(pat.base_functions);
        hand_program_t h("child.c");
        h.inherit(base);
        // The last argument puts the function into an inherited slot, replacing the one there.
        // Without it, as for "extra" below, the function gets a new slot after the inherited ones.
        for (int s = 0; s < pat.base_functions; s++)
            if (pat.overridden(s)) h.define(("f" + std::to_string(s)).c_str(), RETURN_ONE, 0, 0, s);
        int extra = h.define("extra", RETURN_ONE);
        program_t *p = h.build();
        for (int s = 0; s < pat.base_functions; s++)
            EXPECT_EQ(resolved_name(p, s), (pat.overridden(s) ? "child.c:f" : "base.c:f") + std::to_string(s))
                << pat.what << " slot " << s;
        EXPECT_EQ(resolved_name(p, extra), "child.c:extra") << pat.what;
        const slot_index_t &ix = *p->slot_index;
        // The savings depend on the pattern, so only upper bounds are tested here; the exact check
        // is the resolved names above.
        int stored = p->num_runtime_functions - ix.num_unstored;
        EXPECT_LE(ix.first_defined - ix.num_unindexed, p->num_runtime_functions) << pat.what;
        EXPECT_LE(stored, p->num_runtime_functions) << pat.what;
        free_prog(base, true);
        free_prog(p, true);
    }
}

// Slots 0 to 259 are overridden and 260 to 299 stay inherited, so there are more slots to store
// than the byte index can number. The index covers slots 0 to 254, and from first_defined = 255 on
// the slots are found without it. Nothing is left out in that second part, which is why
// num_unstored is 0 even though 40 of its slots are inherited.
TEST(Program, IndexStopsAtItsTwoHundredFiftyFifthStoredSlot) {
    program_t *base = make_base(300);
    hand_program_t h("child.c");
    h.inherit(base);
    for (int s = 0; s < 260; s++) h.define(("f" + std::to_string(s)).c_str(), RETURN_ONE, 0, 0, s);
    program_t *p = h.build();
    const slot_index_t &ix = *p->slot_index;
    EXPECT_EQ(ix.first_indexed, 0);
    EXPECT_EQ(ix.first_defined, 255);
    EXPECT_EQ(ix.first_defined - ix.num_unindexed, 255);
    EXPECT_EQ(ix.num_unstored, 0);
    // The set drops duplicates, so a size of 255 means that each indexed slot has a position of
    // its own. SLOT_NOT_STORED must not be among them, as all of these slots are overridden.
    std::set<int> positions(slot_index_bytes(&ix), slot_index_bytes(&ix) + 255);
    EXPECT_EQ(positions.size(), 255u);
    EXPECT_EQ(positions.count(SLOT_NOT_STORED), 0u);
    // Slots 255 to 259 are overrides beyond the index and 260 to 299 are inherited ones, so the
    // loop crosses both kinds.
    for (int s = 255; s < 300; s++)
        EXPECT_EQ(resolved_name(p, s), (s < 260 ? "child.c:f" : "base.c:f") + std::to_string(s)) << s;
    free_prog(base, true);
    free_prog(p, true);
}

// Program c inherits x and b, and b inherits a, so a slot of c may have to be followed through two
// inherit tables. Each step adds the number of functions and variables that lie in front of the
// inherited program.
TEST(Program, NestedInheritsAddTheirOffsets) {
    hand_program_t ha("a.c");
    for (const char *n : {"f0", "f1", "f2"}) ha.define(n, RETURN_ONE);
    ha.variable("a_var", CT_INT);
    program_t *a = ha.build();
    hand_program_t hx("x.c");
    hx.define("fx", RETURN_ONE);
    hx.variable("x_var", CT_INT);
    program_t *x = hx.build();
    hand_program_t hb("b.c");
    hb.inherit(a);
    hb.define("g", RETURN_ONE);
    hb.variable("b_own", CT_INT);
    program_t *b = hb.build();
    hand_program_t hc("c.c");
    hc.inherit(x);
    hc.inherit(b);
    hc.define("h", RETURN_ONE);
    hc.variable("c_own", CT_STRING);
    program_t *c = hc.build();

    // c's slots: x.fx, then b's (a.f0 a.f1 a.f2 b.g), then c.h.
    function_target_t t = resolve_function_slot(c, 1 + 2);
    // Slot 3 of c is slot 2 of b, because x takes one slot in front of it, and slot 2 of b is f2
    // of a. Both offsets are 1: x contributes one function and one variable, and a stands first in
    // b and so adds nothing.
    EXPECT_EQ(t.prog, a);
    EXPECT_STREQ(a->defined_functions[t.definition].name, "f2");
    EXPECT_EQ(t.function_offset, 1);
    EXPECT_EQ(t.variable_offset, 1);
    EXPECT_EQ(resolved_name(c, 0), "x.c:fx");
    EXPECT_EQ(resolved_name(c, 4), "b.c:g");
    EXPECT_EQ(resolved_name(c, 5), "c.c:h");

    ASSERT_EQ(c->num_variables, 4);
    // Inherited variables precede a program's own at each level: x_var is 0, then b brings a_var
    // as 1 and b_own as 2, and c_own is last.
    const char *names[] = {"x_var", "a_var", "b_own", "c_own"};
    for (int v = 0; v < 4; v++) EXPECT_STREQ(variable_name(c, v), names[v]) << v;
    // The order does not matter, since b still holds a, and c holds x and b, until c itself is
    // freed.
    for (program_t *p : {a, x, b, c}) free_prog(p, true);
}

// The table is ordered by the address of the shared name and not by its letters, so the order can
// change from run to run and the test compares pointers. The initializer is kept out of that order
// and stands last.
TEST(Program, DefinedFunctionsAreSortedByNameIdentity) {
    hand_program_t h("sorted.c");
    const char *names[] = {"zeta", "alpha", "#global_init#", "mid", "beta"};
    for (const char *n : names) h.define(n, RETURN_ONE);
    h.parts.functions[3].address = ADDRESS_DISPLACED;  // "mid" was displaced
    char *mid = h.parts.functions[3].name;
    // The test takes a reference of its own, so the name stays readable after build() has dropped
    // the displaced function together with its reference.
    uint16_t mid_refs = counted_ref(ref_string(mid));
    program_t *p = h.build();
    EXPECT_EQ(counted_ref(mid), mid_refs - 1);
    free_string(mid);
    ASSERT_EQ(p->num_defined_functions, 4);
    EXPECT_STREQ(p->defined_functions[3].name, GLOBAL_INIT_NAME);
    // The bound leaves out the last entry: only the pairs 0-1 and 1-2 are compared, because the
    // initializer at 3 need not follow the address order.
    for (int i = 0; i + 2 < 4; i++)
        EXPECT_LT(reinterpret_cast<uintptr_t>(p->defined_functions[i].name),
                  reinterpret_cast<uintptr_t>(p->defined_functions[i + 1].name));
    for (const char *n : {"zeta", "alpha", "#global_init#", "beta"}) {
        // The lookup needs the shared copy of the name, since a literal with the same letters has
        // another address. The initializer is looked up too, although it stands outside the sorted
        // part.
        char *shared = findstring(n);
        int d = find_defined_function(p, shared);
        ASSERT_GE(d, 0) << n;
        EXPECT_EQ(p->defined_functions[d].name, shared);
        EXPECT_EQ(resolved_name(p, p->defined_functions[d].slot), std::string("sorted.c:") + n);
    }
    char *other = make_shared_string("not_defined_here");
    EXPECT_EQ(find_defined_function(p, other), -1);
    free_string(other);
    free_prog(p, true);
}

// The start positions are given in the order of definition, zz at 0 with one type and aa at 1 with
// two. Sorting may swap the functions, and the starts have to move with them while the types
// themselves stay in place. The order is not known beforehand, so the expected value is chosen by
// name.
TEST(Program, ArgumentTypeStartsFollowTheSortedOrder) {
    hand_program_t h("types.c");
    h.parts.save_types = true;
    h.define("zz", RETURN_ONE, 1);
    h.define("aa", RETURN_ONE, 2);
    h.parts.argument_types = {CT_INT, CT_STRING, CT_OBJECT};
    h.parts.argument_type_start = {0, 1};
    program_t *p = h.build();
    for (int i = 0; i < 2; i++) {
        const char *n = p->defined_functions[i].name;
        EXPECT_EQ(p->argument_type_start[i], !strcmp(n, "zz") ? 0 : 1) << n;
    }
    EXPECT_EQ(p->argument_types[1], CT_STRING);
    free_prog(p, true);
}

TEST(Program, ReferencesKeepInheritedProgramsAndStrings) {
    program_t *base = make_base(2);
    EXPECT_EQ(base->ref_count, 1u);
    hand_program_t h("child.c");
    h.inherit(base);
    int s = h.string("a constant");
    char *constant = h.parts.strings[s];
    // The extra reference keeps the string alive for the count at the end, when the program that
    // used it is gone.
    uint16_t refs = counted_ref(ref_string(constant));
    program_t *p = h.build();
    // One reference is the test's and the other belongs to the child, so the base outlives the
    // next free_prog.
    EXPECT_EQ(base->ref_count, 2u);
    free_prog(base, true);
    EXPECT_EQ(base->ref_count, 1u);
    EXPECT_EQ(reference_prog(p, "clone_object"), p);
    // This gives back only the reference taken for the clone; the program and its strings must be
    // untouched.
    free_prog(p, true);
    EXPECT_EQ(counted_ref(constant), refs);
    int blocks = total_num_prog_blocks;
    free_prog(p, true);
    // Two blocks go at once: the last reference to the child is dropped, and with it the last one
    // to its base.
    EXPECT_EQ(total_num_prog_blocks, blocks - 2);
    EXPECT_EQ(counted_ref(constant), refs - 1);
    free_string(constant);
}

// References from functionals are counted apart from the ordinary ones. When the ordinary count
// runs out first, the block and its inherits must stay usable until the last functional is gone,
// and only then are the child and its base freed together.
TEST(Program, LiveFunctionalKeepsTheProgramAfterTheLastHolder) {
    program_t *base = make_base(1);
    hand_program_t h("closure.c");
    h.inherit(base);
    free_prog(base, true);
    program_t *p = h.build();
    int blocks = total_num_prog_blocks;
    add_functional_ref(p);
    free_prog(p, true);
    EXPECT_EQ(total_num_prog_blocks, blocks);
    EXPECT_EQ(p->functional_ref_count, 1u);
    EXPECT_STREQ(p->inherits[0].program->name, "base.c");
    free_functional_ref(p);
    EXPECT_EQ(total_num_prog_blocks, blocks - 2);
}

// In the opposite order, dropping the last functional reference frees nothing while an ordinary
// holder remains.
TEST(Program, FunctionalReleasedBeforeTheLastHolder) {
    program_t *p = make_base(1);
    int blocks = total_num_prog_blocks;
    add_functional_ref(p);
    free_functional_ref(p);
    EXPECT_EQ(total_num_prog_blocks, blocks);
    free_prog(p, true);
    EXPECT_EQ(total_num_prog_blocks, blocks - 1);
}

// Lines: main.c lines 1-3, then inc.h lines 1-4, then main.c lines 4-6.
struct line_fixture_t {
    program_t *p;
    line_fixture_t() {
        hand_program_t h("main.c");
        // The runs below name their files by position in the string table counted from 1, so
        // main.c has to be added first and inc.h second.
        h.string("main.c");
        h.string("inc.h");
        // The 600 bytes match the sum of the pieces, 10 + 10 + 300 + 280.
        std::vector<unsigned char> code(600, F_CONST0);
        h.define("f", code);
        std::vector<line_run_t> runs = {{3, 1}, {4, 2}, {3, 1}};
        // bytes 0-9 line 2, 10-19 abs 5 (inc.h:2), 20-319 abs 9 (main.c:5), rest abs 10.
        std::vector<line_piece_t> pieces = {{10, 2}, {10, 5}, {300, 9}, {280, 10}};
        EXPECT_TRUE(make_line_block(runs, pieces, h.parts.line_block));
        p = h.build();
    }
    ~line_fixture_t() { free_prog(p, true); }
};

TEST(ProgramLines, PositionsMapToFileAndLineAcrossAnInclude) {
    line_fixture_t f;
    struct case_t {
        int offset;
        const char *file;
        int line;
    } cases[] = {
        {1, "main.c", 2}, {10, "main.c", 2}, {11, "inc.h", 2}, {20, "inc.h", 2}, {21, "main.c", 5},
        {275, "main.c", 5}, {319, "main.c", 5}, {320, "main.c", 5}, {321, "main.c", 6}, {600, "main.c", 6},
        {5000, "main.c", 6},
    };
    for (const case_t &c : cases) {
        const char *file = nullptr;
        int line = 0;
        ASSERT_EQ(find_line(f.p, f.p->code + c.offset, &file, &line), LINE_FOUND) << c.offset;
        EXPECT_STREQ(file, c.file) << c.offset;
        EXPECT_EQ(line, c.line) << c.offset;
    }
}

TEST(ProgramLines, TranslateAbsoluteLines) {
    line_fixture_t f;
    struct case_t {
        int absolute, file, line;
    } cases[] = {{1, 1, 1}, {3, 1, 3}, {4, 2, 1}, {7, 2, 4}, {8, 1, 4}, {10, 1, 6}, {12, 1, 8}};
    for (const case_t &c : cases) {
        int file = 0, line = 0;
        translate_absolute_line(c.absolute, f.p->file_table, &file, &line);
        EXPECT_EQ(file, c.file) << c.absolute;
        EXPECT_EQ(line, c.line) << c.absolute;
    }
}

TEST(ProgramLines, LongPiecesAreCutInto255ByteRecords) {
    std::vector<unsigned char> block;
    ASSERT_TRUE(make_line_block({{1, 1}}, {{600, 1}}, block));
    // The second short gives the start of the records in units of two bytes, hence the doubling.
    int records_at = 2 * load_short(&block[2]);
    // A record is three bytes and begins with its length in code bytes, which cannot exceed 255.
    // The 600 bytes become 255 + 255 + 90, all for the same line.
    ASSERT_EQ(block.size() - records_at, 3u * 3);
    EXPECT_EQ(block[records_at], 255);
    EXPECT_EQ(block[records_at + 3], 255);
    EXPECT_EQ(block[records_at + 6], 90);
    EXPECT_EQ(load_short(&block[0]), block.size());
}

// The first call goes one line past the largest. The second needs 22000 records of three bytes,
// 66000 in all, more than the 16-bit size at the head of the block can hold. Both must leave the
// caller's block as it was, which the size of 3 shows.
TEST(ProgramLines, LimitsOfTheLineTable) {
    std::vector<unsigned char> block = {1, 2, 3};
    EXPECT_FALSE(make_line_block({{1, 1}}, {{10, MAX_ABSOLUTE_LINE + 1}}, block));
    EXPECT_FALSE(make_line_block({{1, 1}}, {{255 * 22000, 1}}, block));
    EXPECT_EQ(block.size(), 3u);
    EXPECT_TRUE(make_line_block({{1, 1}}, {{10, MAX_ABSOLUTE_LINE}}, block));
}

// The three reasons for having no line are told apart: no program at all, the placeholder program,
// and a real program built without a line block.
TEST(ProgramLines, StatusWithoutLineNumbers) {
    const char *file = nullptr;
    int line = 0;
    EXPECT_EQ(find_line(nullptr, nullptr, &file, &line), LINE_NO_PROGRAM);
    EXPECT_EQ(find_line(&placeholder_program, placeholder_program.code, &file, &line), LINE_INTERNAL);
    program_t *p = make_base(1);
    EXPECT_EQ(find_line(p, p->code, &file, &line), LINE_UNAVAILABLE);
    free_prog(p, true);
}

TEST(ProgramLimits, WhatTheFormatCannotEncode) {
    // The first four counts sit exactly at their limits, which must still be accepted; a null
    // result means that the program fits.
    program_counts_t ok{MAX_CODE_SIZE, MAX_BYTE_INDEXED, MAX_BYTE_INDEXED, MAX_PROGRAM_CLASSES, 100, 100, 100};
    EXPECT_EQ(program_limit_error(ok), nullptr);
    struct case_t {
        void (*bump)(program_counts_t &);
    } cases[] = {
        {[](program_counts_t &c) { c.code_size++; }},     {[](program_counts_t &c) { c.num_variables++; }},
        {[](program_counts_t &c) { c.num_inherits++; }},  {[](program_counts_t &c) { c.num_classes++; }},
        {[](program_counts_t &c) { c.num_strings = MAX_SHORT_INDEXED + 1; }},
        {[](program_counts_t &c) { c.num_runtime_functions = MAX_SHORT_INDEXED + 1; }},
    };
    for (const case_t &c : cases) {
        // Each case starts again from the accepted counts, so just one of them is over its limit
        // and must cause the error by itself.
        program_counts_t counts = ok;
        c.bump(counts);
        EXPECT_NE(program_limit_error(counts), nullptr);
    }
}

}  // namespace
