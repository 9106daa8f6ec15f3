// dump_prog: a hand-built program covering every operand form is dumped
// with its listing and line tables and compared with a golden file byte for
// byte; damaged code ends the listing with a marker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "../compiler/hand_program.h"
#include "assembler.h"
#include "bytecode/disassembler.h"
#include "bytecode/simul_table.h"
#include "bytecode/instrs.h"
#include "bytecode/program.h"

namespace {

std::string dump_text(program_t *p, int flags) {
    char *buf = nullptr;
    size_t len = 0;
    FILE *f = open_memstream(&buf, &len);
    dump_prog(p, f, flags);
    // The stream must be closed before buf and len are read, as open_memstream only guarantees
    // them after a flush or close. The buffer then belongs to the caller, who frees it.
    fclose(f);
    std::string out(buf, len);
    free(buf);
    return out;
}

std::string golden(const char *name) {
    // Binary mode keeps line endings untouched for the byte comparison. A file that can't be
    // opened yields an empty string, which makes the test fail.
    std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/unit/interpreter/golden/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

program_t *make_golden_base() {
    hand_program_t b("std/base.c");
    b.define("helper", {F_LOCAL, 0, F_RETURN}, 1, 0);
    b.define("other", {F_RETURN_ZERO});
    b.variable("base_var", CT_INT);
    return b.build();
}

// The code is only listed, not run, so operands need to be decodable but not sensible. Some point
// at nothing on purpose, such as global 9 when base and child have three variables together, or
// function 9 of a base with two.
void emit_main(assembler_t &a, char *apple) {
    int start = a.here();
    a.op(F_PUSH).byte(3).byte(push_item(PUSH_STRING, 1)).byte(push_item(PUSH_NUMBER, 5)).byte(
        push_item(PUSH_LOCAL, 0));
    a.op(F_PUSH).byte(1).byte(push_item(PUSH_GLOBAL, 2));
    a.op(F_NUMBER).int_(100000).op(F_REAL).real(1.5f).op(F_BYTE).byte(200).op(F_NBYTE).byte(7);
    // Index 2 is the long constant and needs a two-byte operand here, while F_SHORT_STRING has one
    // byte. Index 40 is far beyond the strings that the fixture adds.
    a.op(F_STRING).short_(2).op(F_SHORT_STRING).byte(1).op(F_SHORT_STRING).byte(40);
    a.op(F_CONST0).op(F_CONST1).op(F_AGGREGATE).short_(3).op(F_AGGREGATE_ASSOC).short_(2);
    a.op(F_GLOBAL).byte(1).op(F_GLOBAL_LVALUE).byte(2).op(F_GLOBAL).byte(9);
    a.op(F_LOCAL).byte(1).op(F_LOCAL_LVALUE).byte(0).op(F_TRANSFER_LOCAL).byte(2).op(F_VOID_ASSIGN_LOCAL).byte(1);
    int b1 = a.branch(F_BRANCH_WHEN_ZERO);
    int b2 = a.branch(F_LAND);
    // Both branches reach the same place, but each offset counts from its own operand: b1 gets 5
    // and b2, whose operand lies three bytes later, gets 2.
    a.land(b1);
    a.land(b2);
    a.back(F_BBRANCH, start);

    // The mapping form names two variables after the flag byte, the plain form further down only
    // one.
    a.op(F_FOREACH).byte(FOREACH_MAPPING | FOREACH_LEFT_GLOBAL).byte(1).byte(0);
    int to_test = a.branch(F_BRANCH);
    int body = a.here();
    a.op(F_CONST0).op(F_POP);
    a.land(to_test);
    a.back(F_NEXT_FOREACH, body);
    a.op(F_EXIT_FOREACH);
    a.op(F_FOREACH).byte(0).byte(3);
    a.op(F_EXIT_FOREACH);
    a.op(F_LOOP_INCR).byte(0);
    a.back(F_LOOP_COND_LOCAL, body);  // operands patched below: a, b, back
    // back() wrote the offset right after the opcode, but this instruction has two one-byte
    // operands first. Inserting them moves the offset two bytes on, so it has to be computed again
    // and grows by 2.
    a.code.insert(a.code.end() - 2, {0, 1});
    a.set_short(a.here() - 2, a.here() - 2 - body);
    a.op(F_LOOP_COND_NUMBER).byte(0).int_(10).short_(0);
    a.set_short(a.here() - 2, a.here() - 2 - body);
    a.op(F_WHILE_DEC).byte(0).short_(0);
    a.set_short(a.here() - 2, a.here() - 2 - body);

    int c = a.branch(F_CATCH);
    a.op(F_CONST1).op(F_END_CATCH);
    a.land(c);
    a.op(F_TIME_EXPRESSION).op(F_END_TIME_EXPRESSION);

    // Integer switch: case 1..5, case 10, no default.
    int sw = a.here();
    // The three shorts are filled in once the cases and the table have been written. Unlike branch
    // operands they hold positions counted from the start of the code.
    a.op(F_SWITCH).byte(switch_type_int(1)).short_(0).short_(0).short_(0);
    int case_range = a.here();
    a.op(F_CONST0);
    int e1 = a.branch(F_BRANCH);
    int case_ten = a.here();
    a.op(F_CONST1);
    int e2 = a.branch(F_BRANCH);
    int deflt = a.here();
    // With no default case, the default target is just a branch past the table. The table lies
    // within the code, so every case must jump over it as well.
    int e3 = a.branch(F_BRANCH);
    int table = a.here();
    // Each entry is a four-byte value and a two-byte target. SWITCH_RANGE_LOW in place of a target
    // marks 1 as the lower end of a range; the next entry gives its upper end, 5, and the real
    // target.
    a.int_(1).short_(SWITCH_RANGE_LOW).int_(5).short_(case_range).int_(10).short_(case_ten);
    a.set_short(sw + SWITCH_TABLE_OFFSET, table);
    a.set_short(sw + SWITCH_END_OFFSET, a.here());
    a.set_short(sw + SWITCH_DEFAULT_OFFSET, deflt);
    a.land(e1);
    a.land(e2);
    a.land(e3);

    // Direct switch over 3..5 with a hole at 4 and a default.
    sw = a.here();
    a.op(F_SWITCH).byte(SWITCH_DIRECT).short_(0).short_(0).short_(0);
    int three = a.here();
    a.op(F_CONST0);
    int d1 = a.branch(F_BRANCH);
    deflt = a.here();
    a.op(F_CONST1);
    int d2 = a.branch(F_BRANCH);
    table = a.here();
    // One target per value from 3 upward, followed by the lowest value itself. Value 4 has entry
    // 1, where 0 marks the hole; value 5 has entry 2 and shares the default's code.
    a.short_(three).short_(0).short_(deflt).int_(3);
    a.set_short(sw + SWITCH_TABLE_OFFSET, table);
    a.set_short(sw + SWITCH_END_OFFSET, a.here());
    a.set_short(sw + SWITCH_DEFAULT_OFFSET, deflt);
    a.land(d1);
    a.land(d2);

    // String switch: case "apple" (when given) and case 0, written unsorted.
    sw = a.here();
    a.op(F_SWITCH).byte(switch_type_string(1)).short_(0).short_(0).short_(0);
    int on_apple = a.here();
    a.op(F_CONST1);
    int s1 = a.branch(F_BRANCH);
    int on_zero = a.here();
    int s2 = a.branch(F_BRANCH);
    table = a.here();
    // An address is greater than 0, so writing "apple" before the key 0 puts the table in the
    // wrong order for the build to sort. Without apple only this entry is missing; the case code
    // stays.
    if (apple) a.key(reinterpret_cast<uintptr_t>(apple)).short_(on_apple);
    a.key(0).short_(on_zero);
    a.set_short(sw + SWITCH_TABLE_OFFSET, table);
    a.set_short(sw + SWITCH_END_OFFSET, a.here());
    a.set_short(sw + SWITCH_DEFAULT_OFFSET, on_zero);
    a.land(s1);
    a.land(s2);

    a.op(F_CALL).short_(0).byte(1);
    a.op(F_CALL_INHERITED).byte(0).short_(1).byte(0);
    a.op(F_CALL_INHERITED).byte(0).short_(9).byte(0);
    a.op(F_SIZEOF);
    // Efuns reached through an escape opcode are stored as their number less EFUN_ESCAPE_BASE, so
    // that they fit in a byte. The function constructor below has a two-byte operand and takes
    // F_TIME as it is.
    a.op(F_EFUN0).byte(F_TIME - EFUN_ESCAPE_BASE);
    a.op(F_EFUN1).byte(F_ENVIRONMENT - EFUN_ESCAPE_BASE);
    a.op(F_EFUN2).byte(F_EXPLODE - EFUN_ESCAPE_BASE);
    a.op(F_EFUNV).byte(2).byte(F_SPRINTF - EFUN_ESCAPE_BASE);
    a.op(F_CONST0).op(F_FUNCTION_CONSTRUCTOR).byte(FP_LOCAL).short_(2);
    a.op(F_CONST0).op(F_FUNCTION_CONSTRUCTOR).byte(FP_EFUN).short_(F_TIME);
    a.op(F_CONST0).op(F_FUNCTION_CONSTRUCTOR).byte(FP_SIMUL).short_(3);
    // The final short is the length of the body that follows inline: 3 bytes for F_LOCAL 0 and
    // F_RETURN, and 2 bytes for the anonymous function's F_CONST0 and F_RETURN.
    a.op(F_CONST0).op(F_FUNCTION_CONSTRUCTOR).byte(FP_FUNCTIONAL | FP_NOT_BINDABLE).byte(2).short_(3);
    a.op(F_LOCAL).byte(0).op(F_RETURN);
    a.op(F_FUNCTION_CONSTRUCTOR).byte(FP_ANONYMOUS).byte(1).byte(2).short_(2);
    a.op(F_CONST0).op(F_RETURN);
    a.op(F_SIMUL_EFUN).short_(3).byte(2).op(F_SIMUL_EFUN).short_(7).byte(0);
    a.op(F_NEW_CLASS).byte(0).op(F_NEW_EMPTY_CLASS).byte(0).op(F_NEW_CLASS).byte(5);
    a.op(F_EXPAND_VARARGS).byte(0).op(F_EXPAND_VARARGS).byte(2);
    a.op(F_SSCANF).byte(2).op(F_MEMBER).byte(1).op(F_INDEX).op(F_ADD).op(F_OR).op(F_OR_EQ).op(F_NEGATE);
    int l = a.branch(F_LOR);
    a.land(l);
    a.op(F_RETURN);
}


// std/child.c inherits std/base.c and defines main and the initializer.
// A string case key is an address, different in every run, so the golden
// dump leaves it out.
struct golden_fixture_t {
    program_t *base, *p;
    explicit golden_fixture_t(bool string_case) {
        base = make_golden_base();
        hand_program_t h("std/child.c");
        h.inherit(base);
        // The order of these strings matters, because emit_main and the class records refer to
        // them by index: 1 is the two-line string, 4 is "point", and 5 and 6 are its members "x"
        // and "y".
        h.string("std/child.c");
        h.string("hello\nworld");
        h.string("a string constant longer than thirty-two characters");
        int apple = h.string("apple");
        h.string("point");
        h.string("x");
        h.string("y");
        h.string("std/defs.h");
        h.variable("count", CT_INT);
        h.variable("names", CT_STRING | CT_ARRAY);
        h.parts.classes.push_back({4, 2, 0});
        h.parts.class_members.push_back({5, CT_INT});
        h.parts.class_members.push_back({6, CT_INT});
        assembler_t a;
        emit_main(a, string_case ? h.parts.strings[apple] : nullptr);
        int main_size = a.here();
        a.op(F_BYTE).byte(3).op(F_GLOBAL_LVALUE).byte(1).op(F_VOID_ASSIGN).op(F_RETURN_ZERO);
        h.parts.code = a.code;
        h.define("main", {}, 2, 3, -1, FN_STRICT_TYPES | FN_TRUE_VARARGS | MOD_STATIC);
        // define() is given no code because the whole block is assembled already, so the addresses
        // are set by hand: main at 0, the initializer right behind it.
        h.parts.functions.back().address = 0;
        h.define(GLOBAL_INIT_NAME, {}, 0, 0, -1, 0);
        h.parts.functions.back().address = static_cast<uint16_t>(main_size);
        std::vector<line_run_t> runs = {{2, 1}, {3, 8}, {5, 1}};
        // The piece lengths add up to the size of the code: 40 + 30 + (main_size - 70) + the
        // initializer. main must therefore stay longer than 70 bytes. The line numbers 1, 4, 7 and
        // 10 fall within the 2 + 3 + 5 lines of the runs.
        std::vector<line_piece_t> pieces = {{40, 1}, {30, 4}, {main_size - 70, 7}, {a.here() - main_size, 10}};
        EXPECT_TRUE(make_line_block(runs, pieces, h.parts.line_block));
        p = h.build();
    }
    ~golden_fixture_t() {
        // The child goes first, as it inherits from base.
        free_prog(p, true);
        free_prog(base, true);
    }
};

TEST(Disassembler, DumpMatchesTheGoldenFile) {
    golden_fixture_t g(false);
    // Simulated efun number 3 is called simul_three.
    simul_info_t names[] = {{const_cast<char *>("simul_three"), 3}};
    simul_info_t *saved_names = simul_names;
    int saved_count = num_simul_efun;
    simul_names = names;
    num_simul_efun = 1;
    std::string text = dump_text(g.p, DUMP_DISASSEMBLY | DUMP_LINE_NUMBERS);
    // Restored before any check, since names is a local array and the global must not point at it
    // after the test.
    simul_names = saved_names;
    num_simul_efun = saved_count;
    // Setting this variable rewrites the golden file from the current dump. The temporary stream
    // is closed at the end of its statement, so the comparison then reads the new file and passes;
    // the change has to be judged by its diff.
    if (getenv("ORVEX_WRITE_GOLDEN")) {
        std::ofstream(std::string(ORVEX_SOURCE_DIR) + "/tests/unit/interpreter/golden/dump_prog.txt",
                      std::ios::binary)
            << text;
    }
    EXPECT_EQ(text, golden("dump_prog.txt"));
}

TEST(Disassembler, PlainDumpStopsBeforeTheListing) {
    golden_fixture_t g(false);
    std::string full = dump_text(g.p, DUMP_DISASSEMBLY);
    std::string plain = dump_text(g.p, 0);
    // The plain dump must be an exact prefix of the full one, and the listing's heading must begin
    // right where it ends.
    EXPECT_EQ(full.compare(0, plain.size(), plain), 0);
    EXPECT_EQ(plain.find(";;;"), std::string::npos);
    EXPECT_EQ(full.find("\n;;;  *** Disassembly ***\n"), plain.size());
}

TEST(Disassembler, StringSwitchTablesAreSortedWhenTheProgramIsBuilt) {
    golden_fixture_t g(true);
    std::string text = dump_text(g.p, DUMP_DISASSEMBLY);
    size_t zero = text.find("\t0   \t");
    size_t apple = text.find("\t\"apple\"\t");
    ASSERT_NE(zero, std::string::npos);
    ASSERT_NE(apple, std::string::npos);
    EXPECT_LT(zero, apple);
}

TEST(Disassembler, DamagedCodeEndsTheListingWithAMarker) {
    // The damage varies: an opcode with no instruction, numbers past the last efun, an operand cut
    // short after two of its four bytes, and a switch whose table lies far outside its eight bytes
    // of code. The address in the marker is where the bad instruction starts.
    struct case_t {
        std::vector<unsigned char> code;
        const char *last_line;
    } cases[] = {
        {{F_CONST0, F_PLACEHOLDER, F_RETURN}, "0001: <invalid instruction 0>\n"},
        {{F_CONST1, static_cast<unsigned char>(LAST_ONEARG_EFUN + 1)}, "0001: <invalid instruction 224>\n"},
        {{F_CONST0, F_EFUN1, static_cast<unsigned char>(LAST_EFUN_TOKEN - EFUN_ESCAPE_BASE + 1)},
         "0001: <invalid instruction 4>\n"},
        {{F_POP, F_NUMBER, 1, 2}, "0001: <invalid instruction 8>\n"},
        {{F_SWITCH, SWITCH_DIRECT, 0xF0, 0xFF, 0xF0, 0xFF, 0, 0}, "0000: <invalid instruction 42>\n"},
    };
    for (const case_t &c : cases) {
        hand_program_t h("bad.c");
        h.define("f", c.code);
        program_t *p = h.build();
        std::string text = dump_text(p, DUMP_DISASSEMBLY);
        // The text ends in a newline, so the search starts one character before it and finds the
        // end of the previous line.
        std::string tail = text.substr(text.rfind('\n', text.size() - 2) + 1);
        EXPECT_EQ(tail, c.last_line);
        free_prog(p, true);
    }
}

TEST(Disassembler, NoLineNumbers) {
    hand_program_t h("nolines.c");
    // No line block is set for this program, so the dump has to print its failure message in place
    // of the tables.
    h.define("f", {F_RETURN_ZERO});
    program_t *p = h.build();
    std::string text = dump_text(p, DUMP_LINE_NUMBERS);
    EXPECT_NE(text.find("\n;;;  *** Line Number Info ***\nFailed to load line numbers\n"), std::string::npos);
    free_prog(p, true);
}

}  // namespace
