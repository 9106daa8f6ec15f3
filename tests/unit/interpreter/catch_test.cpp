// catch, throw and error() on hand-assembled programs, the uncatchable
// budget and recursion errors, reports to the master's error_handler, and
// the trace written for an uncaught error when there is no master.
#include <algorithm>
#include <fstream>
#include <sstream>

#include "eval_fixture.h"

namespace {

using EvalCatch = EvalTest;

// Emits "catch { <body> }" followed by "return" of the catch's value.
template <typename Body>
void catch_and_return(lpc_asm_t &a, Body body) {
    // F_CATCH needs the address of the code past F_END_CATCH before that address is known, so the
    // label is made first and bound after the body. A caught error and a body that runs to its end
    // both arrive at the same F_RETURN. Bodies that can finish pop what they push, so only the
    // catch's value is left to return.
    int after = a.label();
    a.op(F_CATCH).forward(after);
    body();
    a.op(F_END_CATCH);
    a.bind(after).op(F_RETURN);
}

// error() puts a star before its text and makes sure of one final newline: "m" comes back as
// "*m\n", while "line\n" gains only the star. A thrown value comes back unchanged. All the
// functions run in turn on one object, so each catch must also leave the interpreter fit for the
// next call.
TEST_F(EvalCatch, CatchYieldsTheErrorTheThrownValueOrZero) {
    lpc_asm_t a;
    int err = a.function("err", 0, 0);
    catch_and_return(a, [&] { a.str("m").efun("error", 1); });
    int err_nl = a.function("err_nl", 0, 0);
    catch_and_return(a, [&] { a.str("line\n").efun("error", 1); });
    int thrown = a.function("thrown", 0, 0);
    catch_and_return(a, [&] { a.op(F_CONST1).op(F_AGGREGATE).shrt(1).efun("throw", 1); });
    int nothing = a.function("nothing", 0, 0);
    catch_and_return(a, [&] { a.op(F_CONST1).op(F_POP); });
    int index = a.function("index", 0, 0);
    // The index is pushed before the string. Position 4 lies beyond the three characters of "abc",
    // so this error is raised by the interpreter and not by error(), yet it gets the same star and
    // newline.
    catch_and_return(a, [&] { a.op(F_BYTE).byte(4).str("abc").op(F_INDEX).op(F_POP); });
    test_object_t ob(a.build("catch.c"), "catch");
    // Only the results are compared, so the logged text is dropped. googletest allows one stderr
    // capture at a time, so each must be ended with GetCapturedStderr before the next begins.
    testing::internal::CaptureStderr();
    struct case_t {
        int slot;
        const char *result;
    } cases[] = {
        {err, "\"*m\n\""},
        {err_nl, "\"*line\n\""},
        {thrown, "({ /* sizeof() == 1 */\n  1\n})"},
        {nothing, "0"},
        {index, "\"*String index out of bounds.\n\""},
    };
    for (const case_t &c : cases) EXPECT_EQ(run_text(ob.ob, c.slot), c.result);
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCatch, CaughtErrorRestoresTheStackDepth) {
    // catch { 1; 2; 3; error("x"); } with values left behind in the body.
    lpc_asm_t a;
    int f = a.function("f", 0, 0);
    // The 7 is pushed before the catch and must survive it, while the 1, 2 and 3 pushed inside
    // must go. The F_AGGREGATE of 2 then collects 7 and the message; had the leftovers stayed, the
    // first element would be 3.
    a.op(F_BYTE).byte(7);
    int after = a.label();
    a.op(F_CATCH).forward(after);
    a.op(F_CONST1).op(F_BYTE).byte(2).op(F_BYTE).byte(3).str("x").efun("error", 1).op(F_END_CATCH);
    a.bind(after).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    test_object_t ob(a.build("depth.c"), "depth");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, f), "({ /* sizeof() == 2 */\n  7,\n  \"*x\n\"\n})");
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCatch, ReturnInsideCatchReturnsNormally) {
    lpc_asm_t a;
    int f = a.function("f", 0, 1);
    int after = a.label();
    a.op(F_CATCH).forward(after);
    // The return leaves the function with the catch still open, so F_END_CATCH is not reached. A
    // result of 7 would mean that execution had gone on after the catch.
    a.op(F_BYTE).byte(5).op(F_RETURN).op(F_END_CATCH);
    a.bind(after).op(F_BYTE).byte(7).op(F_RETURN);
    // A return of two nested catches, called from another function.
    int g = a.function("g", 0, 0);
    int out1 = a.label(), out2 = a.label();
    a.op(F_CATCH).forward(out1).op(F_CATCH).forward(out2).op(F_RETURN_ZERO).op(F_END_CATCH);
    a.bind(out2).op(F_POP).op(F_END_CATCH);
    a.bind(out1).op(F_BYTE).byte(9).op(F_RETURN);
    int main = a.function("main", 0, 0);
    // Calls g first, then f, and collects both results in that order. Each callee returns out of
    // open catches, so main gets ({ 0, 5 }) only if its own frame and stack are intact after both
    // calls.
    a.op(F_CALL).shrt(g).byte(0).op(F_CALL).shrt(f).byte(0).op(F_AGGREGATE).shrt(2).op(F_RETURN);
    test_object_t ob(a.build("ret.c"), "ret");
    EXPECT_EQ(run_text(ob.ob, f), "5");
    EXPECT_EQ(run_text(ob.ob, main), "({ /* sizeof() == 2 */\n  0,\n  5\n})");
}

TEST_F(EvalCatch, ThrowOutsideCatch) {
    lpc_asm_t a;
    int f = a.function("f", 0, 0);
    a.op(F_CONST1).efun("throw", 1).op(F_RETURN_ZERO);
    test_object_t ob(a.build("throw.c"), "throw");
    testing::internal::CaptureStderr();
    // run_text writes "error " before the message when an error reached the top level; a returned
    // string would be shown in quotes instead.
    EXPECT_EQ(run_text(ob.ob, f), "error *Throw with no catch.\n");
    testing::internal::GetCapturedStderr();
}

// Records the master's error_handler calls: the keys of the mapping and
// whether the caught flag came with it.
struct handler_call_t {
    std::vector<std::string> keys;
    std::string error;
    bool caught;
};
// Shared by several tests, so each of them clears it before installing its hook.
std::vector<handler_call_t> handler_calls;
// Static storage, because the hook returns its address and the caller reads it after the hook has
// ended.
svalue_t handler_result = {T_INT, 0, {0}};

svalue_t *recording_master(const char *fun, int num_arg) {
    EXPECT_STREQ(fun, "error_handler");
    handler_call_t call;
    // The mapping is pushed first and the flag, if there is one, lies on top. With two arguments
    // the mapping is at sp - 1, with one it is at sp itself.
    call.caught = num_arg == 2 && sp->type == T_INT && sp->u.number == 1;
    mapping_t *m = (sp - num_arg + 1)->u.map;
    // table_size is the index of the last bucket, not the number of buckets, hence the inclusive
    // bound.
    for (int b = 0; b <= m->table_size; b++)
        for (mapping_node_t *n = m->table[b]; n; n = n->next) call.keys.push_back(n->key.u.string);
    // Bucket order says nothing about the keys, so they are sorted to be compared with an
    // alphabetical list.
    std::sort(call.keys.begin(), call.keys.end());
    // Copied into a std::string before the arguments are popped, since popping may free the
    // mapping and its strings.
    call.error = find_string_in_mapping(m, "error")->u.string;
    handler_calls.push_back(call);
    pop_n_elems(num_arg);
    return &handler_result;
}

TEST_F(EvalCatch, MasterHandlerGetsTheSixKeysForCaughtAndUncaughtErrors) {
    lpc_asm_t a;
    int f = a.function("f", 0, 0);
    a.line(2);
    catch_and_return(a, [&] { a.str("caught").efun("error", 1); });
    int g = a.function("g", 0, 0);
    a.line(3);
    a.str("uncaught").efun("error", 1).op(F_RETURN_ZERO);
    test_object_t ob(a.build("master.c"), "master");
    handler_calls.clear();
    error_hooks.apply_master = recording_master;
    EXPECT_EQ(run_text(ob.ob, f), "\"*caught\n\"");
    EXPECT_EQ(run_text(ob.ob, g), "error *uncaught\n");
    ASSERT_EQ(handler_calls.size(), 2u);
    const std::vector<std::string> six{"error", "file", "line", "object", "program", "trace"};
    EXPECT_EQ(handler_calls[0].keys, six);
    EXPECT_TRUE(handler_calls[0].caught);
    EXPECT_EQ(handler_calls[0].error, "*caught\n");
    EXPECT_EQ(handler_calls[1].keys, six);
    EXPECT_FALSE(handler_calls[1].caught);
}

TEST_F(EvalCatch, BudgetAndRecursionErrorsCannotBeCaught) {
    lpc_asm_t a;
    int loop = a.function("loop", 0, 0);
    catch_and_return(a, [&] {
        int top = a.label();
        // Branches to itself, so the body ends only when the evaluation budget runs out.
        a.bind(top).op(F_BBRANCH).backward(top);
    });
    // catch { catch { endless } } reaches the top level too.
    int nested = a.function("nested", 0, 0);
    catch_and_return(a, [&] { a.op(F_CALL).shrt(loop).byte(0).op(F_POP); });
    int deep = a.function("deep", 0, 0);
    a.op(F_CALL).shrt(deep).byte(0).op(F_RETURN);
    int recurse = a.function("recurse", 0, 0);
    catch_and_return(a, [&] { a.op(F_CALL).shrt(deep).byte(0).op(F_POP); });
    test_object_t ob(a.build("uncatchable.c"), "uncatchable");
    handler_calls.clear();
    error_hooks.apply_master = recording_master;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, loop), "error *Can't catch eval cost too big error.\n");
    // One run makes two reports. The budget error is raised inside the catch and carries the
    // caught flag; the catch then refuses it and raises a second error, which goes to the top
    // level without the flag.
    ASSERT_EQ(handler_calls.size(), 2u);
    EXPECT_TRUE(handler_calls[0].caught);
    EXPECT_EQ(handler_calls[0].error, "*Too long evaluation. Execution aborted.\n");
    EXPECT_FALSE(handler_calls[1].caught);
    // The flag must be down again after the run, or the next evaluation would start with a budget
    // error still marked.
    EXPECT_EQ(max_eval_error, 0);
    EXPECT_EQ(run_text(ob.ob, nested), "error *Can't catch eval cost too big error.\n");
    EXPECT_EQ(run_text(ob.ob, recurse), "error *Can't catch too deep recursion error.\n");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(too_deep_error, 0);
}

// The master's handler itself fails: the failure is logged, not reported
// again, and later errors still reach the master.
svalue_t *failing_master(const char *fun, int num_arg) {
    // The call is counted before anything fails, and the arguments are popped before error()
    // leaves the function without returning, which is why there is no return statement.
    handler_calls.push_back({});
    pop_n_elems(num_arg);
    error("handler broke\n");
}

TEST_F(EvalCatch, AnErrorInTheMasterHandlerIsNotReportedAgain) {
    lpc_asm_t a;
    int f = a.function("f", 0, 0);
    a.str("first").efun("error", 1).op(F_RETURN_ZERO);
    int g = a.function("g", 0, 0);
    catch_and_return(a, [&] { a.str("second").efun("error", 1); });
    test_object_t ob(a.build("broken.c"), "broken");
    handler_calls.clear();
    error_hooks.apply_master = failing_master;
    testing::internal::CaptureStderr();
    // The caller still gets the original message; the handler's own failure shows up only in the
    // log. The count of one call proves that this failure was not sent to the master in turn.
    EXPECT_EQ(run_text(ob.ob, f), "error *first\n");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error '*handler broke\n' while trying to print error trace -- trace suppressed.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(handler_calls.size(), 1u);
    EXPECT_EQ(num_error, 0);
    EXPECT_EQ(num_mudlib_error, 0);
    testing::internal::CaptureStderr();
    // Inside a catch the outcome differs: the handler's error replaces "second" as the catch's
    // value. The call count rising to 2 shows that the earlier failure did not shut the master
    // out.
    EXPECT_EQ(run_text(ob.ob, g), "\"*handler broke\n\"");
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Error in error handler: *handler broke\n"), std::string::npos) << log;
    EXPECT_EQ(handler_calls.size(), 2u);
    EXPECT_EQ(num_mudlib_error, 0);
}

TEST_F(EvalCatch, UncaughtErrorTraceWithoutMaster) {
    lpc_asm_t a;
    int helper = a.function("helper", 1, 0);
    a.line(2);
    a.str("boom").efun("error", 1);
    a.line(3);
    a.op(F_RETURN_ZERO);
    int main = a.function("main", 1, 1);
    a.line(6);
    a.str("x").op(F_CALL).shrt(helper).byte(1).op(F_RETURN);
    test_object_t ob(a.build("trace.c"), "trace_ob");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_text(ob.ob, main, {integer_sv(7)}), "error *boom\n");
    std::string log = testing::internal::GetCapturedStderr();
    // A missing golden file reads as empty text and therefore fails the comparison.
    std::ifstream golden(ORVEX_SOURCE_DIR "/tests/unit/interpreter/golden/uncaught_trace.txt");
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(log, expected.str());
}

TEST_F(EvalCatch, TraceValueDescribesEveryFrame) {
    lpc_asm_t a;
    int f = a.function("f", 2, 1);
    a.line(4);
    a.op(F_RETURN_ZERO);
    test_object_t ob(a.build("frames.c"), "frames");
    // Inspect the trace from inside a running frame by stopping at a hook.
    push_control_stack(FRAME_FUNCTION | FRAME_OBJECT_CHANGED);
    current_object = ob.ob;
    current_prog = ob.ob->prog;
    push_number(3);
    push_constant_string("s");
    // At this point the field holds the number of arguments on the stack; the local is not counted
    // yet.
    csp->num_local_variables = 2;
    setup_new_frame(f);
    // pc stands one byte past the instruction being executed, as it does in a running function, so
    // the line found is that of F_RETURN_ZERO.
    pc = current_prog->code + ob.ob->prog->defined_functions[0].address + 1;
    array_t *trace = get_svalue_trace();
    ASSERT_EQ(trace->size, 1);
    mapping_t *m = trace->item[0].u.map;
    EXPECT_STREQ(find_string_in_mapping(m, "function")->u.string, "f");
    EXPECT_STREQ(find_string_in_mapping(m, "program")->u.string, "frames.c");
    EXPECT_EQ(find_string_in_mapping(m, "object")->u.ob, ob.ob);
    EXPECT_STREQ(find_string_in_mapping(m, "file")->u.string, "test.c");
    EXPECT_EQ(find_string_in_mapping(m, "line")->u.number, 4);
    const svalue_t *args = find_string_in_mapping(m, "arguments");
    ASSERT_EQ(args->type, T_ARRAY);
    EXPECT_EQ(args->u.arr->size, 2);
    const svalue_t *locals = find_string_in_mapping(m, "locals");
    ASSERT_EQ(locals->type, T_ARRAY);
    EXPECT_EQ(locals->u.arr->size, 1);
    // m, args and locals point into the trace, so it is freed only after the last check on them.
    // The three values popped next are the two arguments and the local.
    free_array(trace);
    pop_n_elems(3);
    pop_control_stack();
    EXPECT_STREQ(get_line_number(nullptr, nullptr), "(no program)");
}

}  // namespace

namespace {

int heart_beat_stops;
void count_heart_beat_stop() { heart_beat_stops++; }

TEST_F(EvalCatch, OnlyUncaughtErrorsStopTheHeartBeat) {
    lpc_asm_t a;
    int caught = a.function("caught", 0, 0);
    catch_and_return(a, [&] { a.str("x").efun("error", 1); });
    int uncaught = a.function("uncaught", 0, 0);
    a.str("x").efun("error", 1).op(F_RETURN_ZERO);
    test_object_t ob(a.build("beat.c"), "beat");
    heart_beat_stops = 0;
    error_hooks.heart_beat_failed = count_heart_beat_stop;
    testing::internal::CaptureStderr();
    run_text(ob.ob, caught);
    // Checked between the two runs, so that the final count of 1 can come only from the uncaught
    // error.
    EXPECT_EQ(heart_beat_stops, 0);
    run_text(ob.ob, uncaught);
    EXPECT_EQ(heart_beat_stops, 1);
    testing::internal::GetCapturedStderr();
}

TEST_F(EvalCatch, LocationLines) {
    lpc_asm_t a;
    a.function("f", 0, 0);
    a.line(3);
    a.op(F_RETURN_ZERO);
    test_object_t ob(a.build("where.c"), "where_ob");
    testing::internal::CaptureStderr();
    // Each call has one more piece of state to print: nothing at first, then the object, then the
    // program with a pc, which is what makes file and line available.
    debug_message_with_location("A: ");
    current_object = ob.ob;
    debug_message_with_location("B: ");
    current_prog = ob.ob->prog;
    pc = current_prog->code + 1;
    debug_message_with_location("C: ");
    EXPECT_STREQ(get_line_number_if_any(), "/test.c:3");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "A: program: (none), object: (none), file: (none)\n"
              "B: program: (none), object: /where_ob, file: (none)\n"
              "C: program: /where.c, object: /where_ob, file: /test.c:3\n");
    // Clears what was set by hand, so that no global points at the object once it is destroyed,
    // and gives the last check its case without a program.
    current_object = nullptr;
    current_prog = nullptr;
    EXPECT_EQ(get_line_number_if_any(), nullptr);
}

TEST_F(EvalCatch, FatalLogsAndAborts) {
    lpc_asm_t a;
    a.function("f", 0, 0);
    a.op(F_RETURN_ZERO);
    test_object_t ob(a.build("fatal.c"), "fatal_ob");
    // The statement runs in a child process, so setting current_object there does not touch this
    // one. The text is a regular expression matched against the child's stderr, hence the escaped
    // stars and parentheses.
    EXPECT_DEATH(
        {
            current_object = ob.ob;
            fatal("broken %d\n", 7);
        },
        "\\*\\*\\*\\*\\*\\*\\*\\* FATAL ERROR: broken 7\n\nOrvex driver attempting to exit gracefully.\n"
        "\\(current object was /fatal_ob\\)\n"
        "crash\\(\\) in master called successfully.  Aborting.\n");
}

}  // namespace
