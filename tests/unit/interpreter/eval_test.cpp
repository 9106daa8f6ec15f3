// The instruction loop on hand-assembled programs: argument adjustment and
// varargs, truth, loops, foreach, switch, aggregates, expand_varargs, the
// budget and the recursion limit.
#include <algorithm>
#include <array>
#include <climits>

#include "eval_fixture.h"

namespace {

using EvalCalls = EvalTest;

// A function always sees its declared number of arguments. Missing ones are filled with zeros
// marked T_UNDEFINED, and extra ones are thrown away before the body runs.
TEST_F(EvalCalls, MissingArgumentsAreUndefinedAndSurplusOnesDropped) {
    lpc_asm_t a;
    int f = a.function("f", 2, 0);
    // Returning both arguments in an array lets one result show their values and their subtypes.
    a.op(F_LOCAL).byte(0).op(F_LOCAL).byte(1).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    test_object_t ob(a.build("args.c"), "args");
    // An undefined zero prints just like an ordinary 0, so the text cannot tell them apart and the
    // row carries a separate flag.
    struct case_t {
        std::vector<int> args;
        const char *printed;
        bool second_undefined;
    } cases[] = {
        {{}, "({ /* sizeof() == 2 */\n  0,\n  0\n})", true},
        {{4}, "({ /* sizeof() == 2 */\n  4,\n  0\n})", true},
        {{4, 5}, "({ /* sizeof() == 2 */\n  4,\n  5\n})", false},
        {{4, 5, 6, 7}, "({ /* sizeof() == 2 */\n  4,\n  5\n})", false},
    };
    for (const case_t &c : cases) {
        std::vector<svalue_t> args;
        for (int n : c.args) args.push_back(integer_sv(n));
        svalue_t r;
        // A fatal check, because after an error r is the number 0 and the array access below would
        // be invalid.
        ASSERT_EQ(run_function(ob.ob, f, args, &r), "");
        EXPECT_EQ(show(&r), c.printed);
        EXPECT_EQ(r.u.arr->item[1].subtype == T_UNDEFINED, c.second_undefined) << c.args.size() << " arguments";
        free_svalue(&r, "test");
    }
}

TEST_F(EvalCalls, TrueVarargsCollectTheRestThroughCall) {
    lpc_asm_t a;
    // Declares two parameters. With FN_TRUE_VARARGS the last of them becomes an array of the
    // remaining arguments, so g returns what it collected.
    int g = a.function("g", 2, 0, FN_TRUE_VARARGS);
    a.op(F_LOCAL).byte(1).op(F_RETURN);
    int one = a.function("call_one", 0, 0);
    // The call names the function by a two-byte slot, followed by the number of arguments. One
    // argument fills the first parameter and leaves nothing to collect.
    a.op(F_CONST1).op(F_CALL).shrt(g).byte(1).op(F_RETURN);
    int four = a.function("call_four", 0, 0);
    // The first of the four arguments goes to the ordinary parameter, so the array is expected to
    // hold 2, 3 and 4.
    a.op(F_CONST1).op(F_BYTE).byte(2).op(F_BYTE).byte(3).op(F_BYTE).byte(4).op(F_CALL).shrt(g).byte(4).op(F_RETURN);
    test_object_t ob(a.build("varargs.c"), "varargs");
    EXPECT_EQ(run_text(ob.ob, one), "({ })");
    EXPECT_EQ(run_text(ob.ob, four), "({ /* sizeof() == 3 */\n  2,\n  3,\n  4\n})");
}

TEST_F(EvalCalls, LocalsStartUndefinedAndCallsAreCounted) {
    lpc_asm_t a;
    // No arguments and two locals. The second local is returned without ever being assigned.
    int f = a.function("f", 0, 2);
    a.op(F_LOCAL).byte(1).op(F_RETURN);
    int main = a.function("main", 0, 0);
    // The first result is popped so that the value of the second call alone is returned.
    a.op(F_CALL).shrt(f).byte(0).op(F_POP).op(F_CALL).shrt(f).byte(0).op(F_RETURN);
    test_object_t ob(a.build("locals.c"), "locals");
    svalue_t r;
    ASSERT_EQ(run_function(ob.ob, main, {}, &r), "");
    EXPECT_EQ(r.type, T_INT);
    // The undefined mark has to survive both the return from f and the return from main.
    EXPECT_EQ(r.subtype, T_UNDEFINED);
    function_target_t t = resolve_function_slot(ob.ob->prog, f);
    // The counter belongs to the definition inside the program, so the slot is resolved first.
    // main called f twice.
    EXPECT_EQ(t.prog->defined_functions[t.definition].calls, 2);
}

TEST_F(EvalCalls, CallingAnUndefinedFunctionFails) {
    lpc_asm_t a;
    // Reserves a slot for a function that has a name but no code, so another function can be
    // assembled with a call to it.
    int missing = a.undefined_function("missing");
    int main = a.function("main", 0, 0);
    a.op(F_CALL).shrt(missing).byte(0).op(F_RETURN);
    test_object_t ob(a.build("undef.c"), "undef");
    testing::internal::CaptureStderr();
    // The program builds without complaint. The error comes when the call is executed, and it
    // takes the name from the empty slot.
    EXPECT_EQ(run_text(ob.ob, main), "error *Undefined function: missing\n");
    testing::internal::GetCapturedStderr();
}

// F_BRANCH_WHEN_ZERO jumps for an integer 0 alone, with or without the undefined mark. A float
// zero, a string or an array without elements does not jump.
TEST_F(EvalCalls, FloatZeroAndEmptyStringAreTrue) {
    lpc_asm_t a;
    int f = a.function("truth", 1, 0);
    int no = a.label();
    // The target lies further on and is not known yet. forward leaves room for the distance, and
    // bind fills it in later.
    a.op(F_LOCAL).byte(0).op(F_BRANCH_WHEN_ZERO).forward(no).op(F_CONST1).op(F_RETURN);
    a.bind(no).op(F_CONST0).op(F_RETURN);
    test_object_t ob(a.build("truth.c"), "truth");
    struct case_t {
        svalue_t v;
        const char *truth;
    } cases[] = {
        {real_sv(0.0f), "1"}, {str_sv(""), "1"},           {integer_sv(0), "0"},
        {const0u, "0"},       {integer_array_sv({}), "1"}, {integer_sv(-1), "1"},
    };
    for (case_t &c : cases) EXPECT_EQ(run_text(ob.ob, f, {c.v}), c.truth);
}

TEST_F(EvalCalls, ForLoopWithIncrementAndNumberTest) {
    // for (i = 0; i < 10; i++) sum += i;
    lpc_asm_t a;
    int f = a.function("sum", 0, 2);
    // The test sits behind the body and is entered by one branch at the start. Each pass then
    // needs just one jump, the backward one made by the test itself.
    int test = a.label(), body = a.label();
    a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).byte(0).op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).byte(1);
    a.op(F_BRANCH).forward(test);
    // Adds i to sum. The amount is pushed first and the lvalue last, as every assigning opcode
    // here expects.
    a.bind(body).op(F_LOCAL).byte(0).op(F_LOCAL_LVALUE).byte(1).op(F_VOID_ADD_EQ);
    a.op(F_LOOP_INCR).byte(0);
    // The limit is stored in the instruction as a 32-bit number, so the test needs nothing on the
    // stack.
    a.bind(test).op(F_LOOP_COND_NUMBER).byte(0).int32(10).backward(body);
    a.op(F_LOCAL).byte(1).op(F_RETURN);
    test_object_t ob(a.build("loop.c"), "loop");
    // The sum of 0 to 9. A test that ran once too often would give 55.
    EXPECT_EQ(run_text(ob.ob, f), "45");
}

TEST_F(EvalCalls, WhileDecAndLocalLoopTest) {
    // n = 5; while (n--) count++;  then for (i = 0; i < n2; ) i++ with two locals
    lpc_asm_t a;
    int f = a.function("count", 0, 2);
    int body = a.label(), test = a.label();
    // Local 0 is n and starts at 5, and local 1 is the counter.
    a.op(F_BYTE).byte(5).op(F_VOID_ASSIGN_LOCAL).byte(0).op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).byte(1);
    a.op(F_BRANCH).forward(test);
    a.bind(body).op(F_LOCAL_LVALUE).byte(1).op(F_INC);
    // Tests the old value and then lowers it, like n--. The body runs for 5 down to 1, and the
    // final test of 0 still lowers n, which leaves -1.
    a.bind(test).op(F_WHILE_DEC).byte(0).backward(body);
    a.op(F_LOCAL).byte(1).op(F_LOCAL).byte(0).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    // Both arguments serve as loop variables, so the same code can be tried with different types.
    int g = a.function("cond_local", 2, 0);
    int body2 = a.label(), test2 = a.label();
    a.op(F_BRANCH).forward(test2);
    a.bind(body2).op(F_LOCAL_LVALUE).byte(0).op(F_INC);
    a.bind(test2).op(F_LOOP_COND_LOCAL).byte(0).byte(1).backward(body2);
    a.op(F_LOCAL).byte(0).op(F_RETURN);
    test_object_t ob(a.build("while.c"), "while");
    EXPECT_EQ(run_text(ob.ob, f), "({ /* sizeof() == 2 */\n  5,\n  -1\n})");
    EXPECT_EQ(run_text(ob.ob, g, {integer_sv(2), integer_sv(7)}), "7");
    // 0.5 is raised to 1.5 and then to 2.5, where the comparison with 2 fails. Floats and integers
    // may be mixed in this test.
    EXPECT_EQ(run_text(ob.ob, g, {real_sv(0.5f), integer_sv(2)}), "2.5");
    testing::internal::CaptureStderr();
    // The first operand decides which type the second must have. These runs fail at the very first
    // test, before the body has changed anything.
    EXPECT_EQ(run_text(ob.ob, g, {str_sv("a"), integer_sv(2)}), "error *2nd argument to < is not string when the 1st is.\n");
    EXPECT_EQ(run_text(ob.ob, g, {integer_sv(1), str_sv("b")}),
              "error *2nd argument to < is not numeric when the 1st is.\n");
    EXPECT_EQ(run_text(ob.ob, g, {integer_array_sv({}), integer_sv(2)}), "error *Bad 1st argument to <.\n");
    testing::internal::GetCapturedStderr();
}

// foreach (x in v) result += ({ x }) (or for a mapping, += ({ k, v })).
TEST_F(EvalCalls, ForeachOverArraysStringsAndMappings) {
    lpc_asm_t a;
    // Local 0 is the argument, local 1 the loop variable and local 2 the list being collected.
    int f = a.function("each", 1, 2);
    int test = a.label(), body = a.label();
    a.op(F_AGGREGATE).shrt(0).op(F_VOID_ASSIGN_LOCAL).byte(2);
    // F_FOREACH sets up the iteration and names the variable to fill. Control then goes to
    // F_NEXT_FOREACH, so an empty container skips the body.
    a.op(F_LOCAL).byte(0).op(F_FOREACH).byte(0).byte(1).op(F_BRANCH).forward(test);
    a.bind(body).op(F_LOCAL).byte(1).op(F_AGGREGATE).shrt(1).op(F_LOCAL_LVALUE).byte(2).op(F_VOID_ADD_EQ);
    a.bind(test).op(F_NEXT_FOREACH).backward(body);
    a.op(F_LOCAL).byte(2).op(F_RETURN);
    // Local 1 receives the key, local 2 the value, and local 3 adds up the products.
    int m = a.function("each_pair", 1, 3);
    int test2 = a.label(), body2 = a.label();
    a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).byte(3);
    a.op(F_LOCAL).byte(0).op(F_FOREACH).byte(FOREACH_MAPPING).byte(1).byte(2).op(F_BRANCH).forward(test2);
    // Multiplying each key by its value and adding the products gives a result that does not
    // depend on the order of the mapping and that would change if keys and values were mismatched.
    a.bind(body2).op(F_LOCAL).byte(1).op(F_LOCAL).byte(2).op(F_MULTIPLY).op(F_LOCAL_LVALUE).byte(3).op(F_VOID_ADD_EQ);
    a.bind(test2).op(F_NEXT_FOREACH).backward(body2);
    a.op(F_LOCAL).byte(3).op(F_RETURN);
    test_object_t ob(a.build("each.c"), "each");
    EXPECT_EQ(run_text(ob.ob, f, {integer_array_sv({7, 8})}), "({ /* sizeof() == 2 */\n  7,\n  8\n})");
    EXPECT_EQ(run_text(ob.ob, f, {integer_array_sv({})}), "({ })");
    // Iterating over a string gives character codes, not strings of length one.
    EXPECT_EQ(run_text(ob.ob, f, {str_sv("AB")}), "({ /* sizeof() == 2 */\n  65,\n  66\n})");
    // Room for two is requested and three keys are inserted, so the loop also runs over a mapping
    // that has outgrown its requested size.
    mapping_t *map = allocate_mapping(2);
    for (int k = 1; k <= 3; k++) {
        svalue_t key = integer_sv(k);
        *find_for_insert(map, &key, 0) = integer_sv(k * 10);
    }
    svalue_t mv{T_MAPPING, 0, {0}};
    mv.u.map = map;
    // 1 * 10 + 2 * 20 + 3 * 30 is 140.
    EXPECT_EQ(run_text(ob.ob, m, {mv}), "140");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, f, {integer_sv(3)}), "error *Bad argument 2 to foreach\nExpected: array Got: 3.\n");
    EXPECT_EQ(run_text(ob.ob, m, {integer_array_sv({})}), "error *Bad argument 2 to foreach\nExpected: mapping Got: ({ }).\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCalls, ForeachOverALongStringSeesEveryCharacter) {
    lpc_asm_t a;
    int f = a.function("count", 1, 2);
    int test = a.label(), body = a.label();
    a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).byte(2);
    a.op(F_LOCAL).byte(0).op(F_FOREACH).byte(0).byte(1).op(F_BRANCH).forward(test);
    a.bind(body).op(F_LOCAL_LVALUE).byte(2).op(F_INC);
    a.bind(test).op(F_NEXT_FOREACH).backward(body);
    a.op(F_LOCAL).byte(2).op(F_RETURN);
    test_object_t ob(a.build("long.c"), "long");
    // 70000 does not fit into 16 bits, so a position or length kept in a short would end the loop
    // early.
    std::string text(70000, 'x');
    // Each character costs at least three instructions, over 210000 in all, which is more than the
    // usual budget of 100000.
    eval_cost = max_cost = 1000000;
    EXPECT_EQ(run_text(ob.ob, f, {str_sv(text.c_str())}), "70000");
}

// The switch tables: sorted integers with a range, direct, and strings.
struct SwitchProgram {
    // Holds the code of all three functions. The constructor fills it, and the test builds its
    // object from it.
    lpc_asm_t a;
    int integer_switch, direct_switch, string_switch;
    // The string table uses the addresses of these shared strings as keys, so both must stay alive
    // for as long as the program can run.
    char *abc, *xyz;

    // Emits "local 0; switch" and returns the positions of its three shorts.
    std::array<size_t, 3> head(uint8_t type) {
        // The shorts are patched later with the start of the table, its end and the address of the
        // default case, in that order. A braced list is evaluated from left to right, which keeps
        // the positions in step with the emitted bytes.
        a.op(F_LOCAL).byte(0).op(F_SWITCH).byte(type);
        return {a.reserve_short(), a.reserve_short(), a.reserve_short()};
    }
    int result_case(int v) {
        // The address is taken before anything is emitted, so it points at the first byte of the
        // case. Each case returns directly and cannot run on into the next.
        int at = int(a.code.size());
        a.op(F_BYTE).byte(v).op(F_RETURN);
        return at;
    }

    // Each switch is laid out the same way: head, case bodies, then the table. The table comes
    // last because it needs the addresses of the bodies.
    SwitchProgram() {
        abc = make_shared_string("abc");
        xyz = make_shared_string("xyz");
        // switch (x) { case 1: 10; case 5..9: 20; case 100: 30; default: 40 }
        integer_switch = a.function("integer_switch", 1, 0);
        auto h = head(switch_type_int(2));
        int c1 = result_case(10), c2 = result_case(20), c3 = result_case(30), d = result_case(40);
        // The case bodies are complete, so the table starts at the current end of the code.
        a.patch_short(h[0], int(a.code.size()));
        // The keys must be in ascending order. A range takes two entries: the one for 5 carries
        // the marker 1 instead of an address, and the one for 9 carries the real target for the
        // whole span.
        for (auto [key, target] : {std::pair{1, c1}, {5, 1}, {9, c2}, {100, c3}}) a.int32(key).shrt(target);
        a.patch_short(h[1], int(a.code.size()));
        a.patch_short(h[2], d);
        // switch (x) { case 3: 1; case 4: 2; case 6: 3; default: 4 }
        direct_switch = a.function("direct_switch", 1, 0);
        h = head(SWITCH_DIRECT);
        int e3 = result_case(1), e4 = result_case(2), e6 = result_case(3), dd = result_case(4);
        a.patch_short(h[0], int(a.code.size()));
        // A direct table holds one address for each value in a row, here 3 to 6, followed by the
        // lowest value. The 0 stands for 5, which has no case and goes to the default.
        a.shrt(e3).shrt(e4).shrt(0).shrt(e6).int32(3);
        a.patch_short(h[1], int(a.code.size()));
        a.patch_short(h[2], dd);
        // switch (s) { case "abc": 1; case "xyz": 2; case 0: 3; default: 4 }
        string_switch = a.function("string_switch", 1, 0);
        h = head(switch_type_string(1));
        int s1 = result_case(1), s2 = result_case(2), s0 = result_case(3), sd = result_case(4);
        // Strings are matched by address, so the keys exist only at run time. The label 0 is
        // stored as a null key.
        std::vector<std::pair<uintptr_t, int>> keys{
            {reinterpret_cast<uintptr_t>(abc), s1}, {reinterpret_cast<uintptr_t>(xyz), s2}, {0, s0}};
        // Which string lies at the lower address can change from run to run, so the order has to
        // be worked out here before the table is written.
        std::sort(keys.begin(), keys.end());
        a.patch_short(h[0], int(a.code.size()));
        for (auto [key, target] : keys) a.pointer_key(key).shrt(target);
        a.patch_short(h[1], int(a.code.size()));
        a.patch_short(h[2], sd);
        a.string_index("abc");
        a.string_index("xyz");
    }
    // Gives up the references taken in the constructor. The program's table must not be used after
    // this point.
    ~SwitchProgram() {
        free_string(abc);
        free_string(xyz);
    }
};

TEST_F(EvalCalls, SwitchFindsCasesRangesAndDefaults) {
    // Declared before ob so that it is destroyed after it, which keeps the label strings alive
    // while the object exists.
    SwitchProgram s;
    // The rows below include both ends of the range 5..9 and the first value past it. INT_MIN is
    // tried on both integer tables because subtracting the lowest key from it would overflow.
    test_object_t ob(s.a.build("switch.c"), "switch");
    struct case_t {
        int slot;
        svalue_t v;
        const char *result;
    } cases[] = {
        {s.integer_switch, integer_sv(1), "10"},  {s.integer_switch, integer_sv(5), "20"},
        {s.integer_switch, integer_sv(7), "20"},  {s.integer_switch, integer_sv(9), "20"},
        {s.integer_switch, integer_sv(10), "40"}, {s.integer_switch, integer_sv(100), "30"},
        {s.integer_switch, integer_sv(-3), "40"}, {s.integer_switch, integer_sv(INT_MIN), "40"},
        {s.direct_switch, integer_sv(3), "1"},    {s.direct_switch, integer_sv(4), "2"},
        {s.direct_switch, integer_sv(5), "4"},    {s.direct_switch, integer_sv(6), "3"},
        {s.direct_switch, integer_sv(7), "4"},    {s.direct_switch, integer_sv(INT_MIN), "4"},
        // A string built at run time matches its label; unknown texts and
        // texts never shared take the default; 0 matches case 0.
        {s.string_switch, str_sv("abc"), "1"}, {s.string_switch, str_sv("xyz"), "2"},
        {s.string_switch, str_sv("abd"), "4"}, {s.string_switch, str_sv("never shared anywhere"), "4"},
        {s.string_switch, integer_sv(0), "3"},
    };
    for (case_t &c : cases) EXPECT_EQ(run_text(ob.ob, c.slot, {c.v}), c.result);
    testing::internal::CaptureStderr();
    // A value of the wrong type is an error and does not fall to the default case.
    EXPECT_EQ(run_text(ob.ob, s.integer_switch, {str_sv("a")}), "error *Bad argument 1 to switch\nExpected: int Got: \"a\".\n");
    EXPECT_EQ(run_text(ob.ob, s.string_switch, {integer_sv(5)}),
              "error *Bad argument 1 to switch\nExpected: string Got: 5.\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCalls, AggregatesAndExpandVarargs) {
    lpc_asm_t a;
    // Returns its three arguments as an array, so a result shows which of them were filled.
    int f = a.function("f", 3, 0);
    a.op(F_LOCAL).byte(0).op(F_LOCAL).byte(1).op(F_LOCAL).byte(2).op(F_AGGREGATE).shrt(3).op(F_RETURN);
    // f(1, arg...) and ({ 1, arg... }) and ([ arg... ])
    int call = a.function("call", 1, 0);
    // The count of 2 is the number before expansion, with the array counted as one argument.
    // Expanding {2, 3} adds one more, so f receives three.
    a.op(F_CONST1).op(F_LOCAL).byte(0).op(F_EXPAND_VARARGS).byte(0).op(F_CALL).shrt(f).byte(2).op(F_RETURN);
    int agg = a.function("agg", 1, 0);
    a.op(F_CONST1).op(F_LOCAL).byte(0).op(F_EXPAND_VARARGS).byte(0).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    int deep = a.function("deep", 1, 0);
    // The operand 1 says that the array lies one below the top. Its elements must be spread out
    // beneath the 9 to keep the order.
    a.op(F_LOCAL).byte(0).op(F_BYTE).byte(9).op(F_EXPAND_VARARGS).byte(1).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    int map = a.function("map", 0, 0);
    // The count covers single stack values, so two pairs need 4.
    a.str("a").op(F_CONST1).str("b").op(F_BYTE).byte(2).op(F_AGGREGATE_ASSOC).shrt(4).op(F_RETURN);
    test_object_t ob(a.build("agg.c"), "agg");
    EXPECT_EQ(run_text(ob.ob, call, {integer_array_sv({2, 3})}), "({ /* sizeof() == 3 */\n  1,\n  2,\n  3\n})");
    // An empty array removes its own place from the count. f is called with one argument, and the
    // other two are filled with 0.
    EXPECT_EQ(run_text(ob.ob, call, {integer_array_sv({})}), "({ /* sizeof() == 3 */\n  1,\n  0,\n  0\n})");
    EXPECT_EQ(run_text(ob.ob, agg, {integer_array_sv({})}), "({ /* sizeof() == 1 */\n  1\n})");
    EXPECT_EQ(run_text(ob.ob, deep, {integer_array_sv({5, 6})}), "({ /* sizeof() == 3 */\n  5,\n  6,\n  9\n})");
    svalue_t r;
    ASSERT_EQ(run_function(ob.ob, map, {}, &r), "");
    ASSERT_EQ(r.type, T_MAPPING);
    EXPECT_EQ(r.u.map->count, 2u);
    EXPECT_EQ(find_string_in_mapping(r.u.map, "b")->u.number, 2);
    free_svalue(&r, "test");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, agg, {integer_sv(4)}), "error *Item being expanded with ... is not an array\n");
    // Expanding checks the stack room first.
    array_t *big = allocate_array(1000);
    svalue_t bv{T_ARRAY, 0, {0}};
    bv.u.arr = big;
    // After the overflow the fixture still expects a balanced stack and num_varargs at 0, so the
    // failed expansion must leave neither behind.
    EXPECT_EQ(run_text(ob.ob, agg, {bv}), "error *stack overflow\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCalls, EndlessLoopRunsOutOfBudget) {
    lpc_asm_t a;
    int f = a.function("loop", 0, 0);
    int top = a.label();
    // The instruction jumps back to itself, so the evaluation budget is the only thing that can
    // end this function.
    a.bind(top).op(F_BBRANCH).backward(top);
    test_object_t ob(a.build("loop.c"), "endless");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, f), "error *Too long evaluation. Execution aborted.\n");
    // This log is kept, unlike in most tests here, because it must name the object and the budget
    // that was used up.
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("object /endless: eval_cost too big 100000\n"), std::string::npos) << log;
    // The budget is refilled so that the error handling can run.
    EXPECT_EQ(eval_cost, max_cost);
}

TEST_F(EvalCalls, TheLastUnitOfBudgetIsNotExecuted) {
    // Five instructions: const1, pop, const1, pop, return_zero.
    lpc_asm_t a;
    int f = a.function("five", 0, 0);
    a.op(F_CONST1).op(F_POP).op(F_CONST1).op(F_POP).op(F_RETURN_ZERO);
    test_object_t ob(a.build("five.c"), "five");
    // eval_cost is what remains and max_cost is what it is refilled to. Both are set so that a
    // refill cannot bring back the usual budget.
    eval_cost = max_cost = 6;
    EXPECT_EQ(run_text(ob.ob, f), "0");
    // Five instructions with a budget of five fail. The counter is checked when it reaches zero,
    // before the instruction is carried out, so one spare unit is needed.
    eval_cost = max_cost = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, f), "error *Too long evaluation. Execution aborted.\n");
    // A budget below -1 does not switch the limit off.
    set_eval_limit(-5);
    // Refills the counter from max_cost, so the next run starts with whatever limit the call
    // before it has left in force.
    set_eval_limit(0);
    EXPECT_EQ(run_text(ob.ob, f), "error *Too long evaluation. Execution aborted.\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCalls, LocalAddStatementIsChargedAsTwoInstructions) {
    // "x += 1; return x;": const1, local_lvalue, (void)+=, local, return.
    lpc_asm_t a;
    int f = a.function("add", 0, 1);
    // The lvalue and the addition must cost one unit each, even if the evaluator handles the pair
    // in one step.
    a.op(F_CONST1).op(F_LOCAL_LVALUE).byte(0).op(F_VOID_ADD_EQ).op(F_LOCAL).byte(0).op(F_RETURN);
    test_object_t ob(a.build("add.c"), "add");
    // Five instructions plus the spare unit. Charging the pair as one would let the run with 5
    // below succeed.
    eval_cost = max_cost = 6;
    EXPECT_EQ(run_text(ob.ob, f), "1");
    eval_cost = max_cost = 5;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, f), "error *Too long evaluation. Execution aborted.\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCalls, PushedOperandsAndTheirOperatorAreChargedAsTwoInstructions) {
    // "return n - 1;": push local 0, number 1; subtract; return.
    lpc_asm_t a;
    int f = a.function("dec", 1, 0);
    // One F_PUSH carries two packed operands, a local and a small number, and the byte before them
    // gives their count.
    a.op(F_PUSH).byte(2).byte(push_item(PUSH_LOCAL, 0)).byte(push_item(PUSH_NUMBER, 1));
    a.op(F_SUBTRACT).op(F_RETURN);
    test_object_t ob(a.build("dec.c"), "dec");
    // The push counts once however many operands it holds, so three instructions and the spare
    // unit make 4.
    eval_cost = max_cost = 4;
    // The subtraction wraps here as it does in the separate F_SUBTRACT opcode.
    EXPECT_EQ(run_text(ob.ob, f, {integer_sv(INT32_MIN)}), "2147483647");
    eval_cost = max_cost = 3;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, f, {integer_sv(5)}), "error *Too long evaluation. Execution aborted.\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCalls, SetEvalLimitControls) {
    max_cost = 500;
    eval_cost = 123;
    // 1 asks for the limit and -1 for what is left, and neither changes anything. 0 refills the
    // counter, and a larger number becomes the new limit.
    EXPECT_EQ(set_eval_limit(1), 500);
    EXPECT_EQ(set_eval_limit(-1), 123);
    EXPECT_EQ(set_eval_limit(0), 500);
    EXPECT_EQ(eval_cost, 500);
    EXPECT_EQ(set_eval_limit(700), 700);
    EXPECT_EQ(max_cost, 700);
}

TEST_F(EvalCalls, RecursionFailsAtTheFiftyFirstFrame) {
    // f(n) { g0 = n; return f(n + 1); }
    lpc_asm_t a;
    int f = a.function("f", 1, 0);
    // Stores the argument in a global before going deeper. The global outlives the error, so it
    // shows how far the recursion got.
    a.op(F_LOCAL).byte(0).op(F_GLOBAL_LVALUE).byte(0).op(F_VOID_ASSIGN);
    // Each level passes n + 1 and waits for the result, so its frame stays in use until the limit
    // is hit.
    a.op(F_LOCAL).byte(0).op(F_CONST1).op(F_ADD).op(F_CALL).shrt(f).byte(1).op(F_RETURN);
    test_object_t ob(a.build("deep.c", 1), "deep");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, f, {integer_sv(1)}), "error *Too deep recursion.\n");
    testing::internal::GetCapturedStderr();
    // The driver's frame ran f(1); frames 1..49 ran f(2)..f(50).
    EXPECT_EQ(ob.var(0)->u.number, CFG_MAX_CALL_DEPTH);
    // The flag marks a recursion error in progress. If it stayed set, later evaluations would
    // start in that state.
    EXPECT_EQ(too_deep_error, 0) << "cleared at the top-level context";
}

TEST_F(EvalCalls, EfunArgumentsAreChecked) {
    lpc_asm_t a;
    int f = a.function("f", 1, 0);
    // The efun helper looks the name up and emits the encoded call, so the test does not depend on
    // a fixed efun number.
    a.op(F_LOCAL).byte(0).efun("error", 1).op(F_RETURN_ZERO);
    test_object_t ob(a.build("efun.c"), "efun");
    testing::internal::CaptureStderr();
    // The text comes from the type check and not from the efun itself, so the check has to run
    // before the call.
    EXPECT_EQ(run_text(ob.ob, f, {integer_sv(3)}), "error *Bad argument 1 to error()\nExpected: string Got: 3.\n");
    testing::internal::GetCapturedStderr();
}

// Finds the token of an efun by searching predefs for its name and masking off the other bits. An
// unknown name marks the test as failed and returns 0, so the caller carries on with a meaningless
// token.
int efun_token(const char *name) {
    for (const keyword_t &k : predefs)
        if (!strcmp(k.word, name)) return k.token & EFUN_TOKEN_MASK;
    ADD_FAILURE() << "no efun " << name;
    return 0;
}

TEST_F(EvalCalls, EfunvChecksTheFinalArgumentCount) {
    // explode("a", "b", "c") and explode(arg...) with arg an empty array.
    int explode = efun_token("explode") - EFUN_ESCAPE_BASE;
    lpc_asm_t a;
    int many = a.function("many", 0, 0);
    // The instruction carries the argument count and then the efun's number counted from
    // EFUN_ESCAPE_BASE, so that it fits into one byte.
    a.str("a").str("b").str("c").op(F_EFUNV).byte(3).byte(explode).op(F_RETURN);
    int few = a.function("few", 1, 0);
    // The array decides at run time how many arguments there are, so the count can be checked only
    // after the expansion.
    a.str("a").op(F_LOCAL).byte(0).op(F_EXPAND_VARARGS).byte(0).op(F_EFUNV).byte(1).byte(explode).op(F_RETURN);
    test_object_t ob(a.build("efunv.c"), "efunv");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, many), "error *Too many arguments to explode().\n");
    EXPECT_EQ(run_text(ob.ob, few, {integer_array_sv({})}), "error *Too few arguments to explode().\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCalls, TimeExpressionLeavesOneNumber) {
    lpc_asm_t a;
    int f = a.function("f", 0, 0);
    // The code between the two instructions must leave the stack as it found it. The closing
    // instruction then adds the measured time as the result.
    a.op(F_TIME_EXPRESSION).op(F_CONST1).op(F_POP).op(F_END_TIME_EXPRESSION).op(F_RETURN);
    test_object_t ob(a.build("time.c"), "time");
    svalue_t r;
    ASSERT_EQ(run_function(ob.ob, f, {}, &r), "");
    EXPECT_EQ(r.type, T_INT);
    // The time differs from run to run, so nothing more than its type and sign can be checked.
    EXPECT_GE(r.u.number, 0);
}

}  // namespace

namespace {

TEST_F(EvalCalls, BytesThatAreNoInstructionAreRefused) {
    // Tries 0, the first code after the one-argument efuns, and the highest value a byte can hold.
    for (int code : {0, LAST_ONEARG_TOKEN + 1, 255}) {
        lpc_asm_t a;
        int f = a.function("f", 0, 0);
        a.op(F_CONST1).op(code).op(F_RETURN);
        test_object_t ob(a.build("bad.c"), "bad");
        testing::internal::CaptureStderr();
        // The code appears as a decimal number in the message, so each pass checks that the right
        // byte was reported.
        EXPECT_EQ(run_text(ob.ob, f), "error *Illegal instruction code " + std::to_string(code) + ".\n");
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(EvalCalls, AnInstructionWithoutItsHandlerIsAMissingEfun) {
    eval_hooks.sscanf = nullptr;  // the fixture's reset installs it again
    lpc_asm_t a;
    int f = a.function("f", 0, 0);
    // The hook is missing, so the instruction must be refused before it uses its operands. The
    // error then clears the two zeros from the stack.
    a.op(F_CONST0).op(F_CONST0).op(F_SSCANF).byte(0).op(F_RETURN);
    test_object_t ob(a.build("scan.c"), "scan");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, f), "error *Efun sscanf() is not available in this driver.\n");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCalls, TransferLocalMovesTheValue) {
    lpc_asm_t a;
    int f = a.function("f", 1, 0);
    // Reads the same local again right after the transfer. The 0 in second place shows that the
    // value was moved out and not copied.
    a.op(F_TRANSFER_LOCAL).byte(0).op(F_LOCAL).byte(0).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    test_object_t ob(a.build("transfer.c"), "transfer");
    EXPECT_EQ(run_text(ob.ob, f, {integer_array_sv({4})}), "({ /* sizeof() == 2 */\n  ({ /* sizeof() == 1 */\n    4\n  }),\n  0\n})");
}

TEST_F(EvalCalls, ForeachIntoGlobals) {
    // foreach (g0, v in m) with the key in a global, the value in a local.
    lpc_asm_t a;
    int f = a.function("f", 1, 1);
    int test = a.label(), body = a.label();
    // The left-global flag applies to the first index alone: 0 is a global, while 1 is still a
    // local.
    a.op(F_LOCAL).byte(0).op(F_FOREACH).byte(FOREACH_MAPPING | FOREACH_LEFT_GLOBAL).byte(0).byte(1);
    a.op(F_BRANCH).forward(test);
    // Adds the value from the local to global 1, which has to start as a number for += to work.
    a.bind(body).op(F_LOCAL).byte(1).op(F_GLOBAL_LVALUE).byte(1).op(F_VOID_ADD_EQ);
    a.bind(test).op(F_NEXT_FOREACH).backward(body);
    a.op(F_GLOBAL).byte(0).op(F_GLOBAL).byte(1).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    test_object_t ob(a.build("globals.c", 2), "globals");
    *ob.var(1) = integer_sv(0);
    mapping_t *map = allocate_mapping(1);
    add_mapping_pair(map, "only", 5);
    svalue_t mv{T_MAPPING, 0, {0}};
    mv.u.map = map;
    // The mapping has one entry, so the order does not matter. The key stays in the global after
    // the loop has ended.
    EXPECT_EQ(run_text(ob.ob, f, {mv}), "({ /* sizeof() == 2 */\n  \"only\",\n  5\n})");
}

TEST_F(EvalCalls, DestructedObjectsReadAsZero) {
    lpc_asm_t a;
    int f = a.function("f", 0, 0);
    // Reads the variable twice: the first read meets the destructed object, and the second finds
    // the 0 it left.
    a.op(F_GLOBAL).byte(0).op(F_GLOBAL).byte(0).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    test_object_t ob(a.build("dested.c", 1), "dested");
    object_t *other = get_empty_object(0);
    other->flags |= O_DESTRUCTED;
    // Filled by plain assignment, so the variable takes over the reference that came with the new
    // object.
    ob.var(0)->type = T_OBJECT;
    ob.var(0)->u.ob = other;
    EXPECT_EQ(run_text(ob.ob, f), "({ /* sizeof() == 2 */\n  0,\n  0\n})");
    EXPECT_EQ(ob.var(0)->type, T_INT) << "the variable stays 0";
}

TEST_F(EvalCalls, RemoveObjectFromStack) {
    object_t *other = get_empty_object(0);
    // The values are pushed straight onto the stack with no function running. The number at the
    // bottom must come through unchanged.
    push_number(1);
    push_object(other);
    push_object(other);
    // Replaces both entries that hold the object with 0 and gives back their references, but does
    // not shorten the stack.
    remove_object_from_stack(other);
    EXPECT_EQ(sp->type, T_INT);
    EXPECT_EQ((sp - 1)->type, T_INT);
    // One reference from creation plus two from the pushes, less the two released.
    EXPECT_EQ(other->ref, 1u);
    // All three entries are still there and have to be popped, or TearDown would find the stack
    // unbalanced.
    pop_n_elems(3);
    other->flags |= O_DESTRUCTED;
    free_object(other, "test");
}

}  // namespace

namespace {

TEST_F(EvalCalls, ProfilingChargesTimeToTheFunctionAndItsCaller) {
    // g() { for (i = 0; i < 300000; i++); } f() { g(); }
    lpc_asm_t a;
    int g = a.function("g", 0, 1);
    int test = a.label(), body = a.label();
    a.op(F_CONST0).op(F_VOID_ASSIGN_LOCAL).byte(0).op(F_BRANCH).forward(test);
    a.bind(body).op(F_LOOP_INCR).byte(0);
    // The loop must last long enough for the clock to measure, because g's time is expected to be
    // above zero.
    a.bind(test).op(F_LOOP_COND_NUMBER).byte(0).int32(300000).backward(body);
    a.op(F_RETURN_ZERO);
    int f = a.function("f", 0, 0);
    a.op(F_CALL).shrt(g).byte(0).op(F_RETURN);
    test_object_t ob(a.build("profile.c"), "profile");
    // Each pass takes two instructions, about 600000 in all, which the usual budget of 100000
    // would not cover.
    eval_cost = max_cost = 10000000;
    EXPECT_EQ(run_text(ob.ob, f), "0");
    function_target_t tg = resolve_function_slot(ob.ob->prog, g), tf = resolve_function_slot(ob.ob->prog, f);
    // Times and call counts are kept per definition, so both slots are resolved to their entries
    // first.
    const function_def_t &dg = tg.prog->defined_functions[tg.definition];
    const function_def_t &df = tf.prog->defined_functions[tf.definition];
    EXPECT_GT(dg.total_time, 0);
    // g calls no other function, so all of its time is its own.
    EXPECT_EQ(dg.callee_time, 0);
    // The two must be exactly equal, so g's time has to be measured once and added to both
    // counters.
    EXPECT_EQ(df.callee_time, dg.total_time) << "the caller's callee time is g's time";
    // A function's total includes the time of the functions it calls.
    EXPECT_GE(df.total_time, dg.total_time);
    EXPECT_EQ(df.calls, 1);
    EXPECT_EQ(dg.calls, 1);
}

}  // namespace
