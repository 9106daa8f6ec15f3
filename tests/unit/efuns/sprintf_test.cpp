// printf's delivery to the command giver, and the value printer while the
// master's object_name apply frees what is being printed.
#include "efun_run_fixture.h"

#include "interpreter/svalue_to_string.h"

namespace {

using SprintfTest = EfunTest;

// catch_tell appends each message to got, so the result shows both the text and the order of the
// two printf calls. got starts as 0, hence the (got || "") before the first append.
TEST_F(SprintfTest, PrintfTellsTheCommandGiver) {
    program_t *prog = compile("string got;\n"
                              "void catch_tell(string s) { got = (got || \"\") + s; }\n"
                              "mixed f() { printf(\"%d-%s|\", 4, \"x\"); printf(\"%-3d|\", 5); return got; }\n");
    ASSERT_NE(prog, nullptr) << joined_messages();
    test_object_t ob(prog, "listener");
    // printf sends its text to the global command_giver, so this must be set before f runs.
    command_giver = ob.ob;
    svalue_t r;
    EXPECT_EQ(run_function(ob.ob, slot_of(prog, "f"), {}, &r), "");
    EXPECT_EQ(repr(&r), "\"4-x|5  |\"");
    free_svalue(&r, "test");
    // The global outlives this test, while ob is local; clearing it leaves no pointer to an object
    // that is gone.
    command_giver = nullptr;
}

// The value the hook below frees: its only other reference is the printer's.
svalue_t printed_root;

void freeing_object_name(object_t *, std::string *out) {
    // Storing const0 after the free keeps the global from pointing at a released array, and gives
    // the test a mark that the hook ran.
    free_svalue(&printed_root, "test");
    printed_root = const0;
    out->append(" (named)");
}

TEST_F(SprintfTest, ValuesFreedByTheObjectNameApplyStillPrint) {
    program_t *prog = compile("int x;\n");
    ASSERT_NE(prog, nullptr) << joined_messages();
    test_object_t ob(prog, "thing");
    mapping_t *m = allocate_mapping(2);
    svalue_t key = make_int_svalue(1), ob_value{T_OBJECT, 0, {0}};
    ob_value.u.ob = ob.ob;
    assign_svalue(find_for_insert(m, &key, 1), &ob_value);
    array_t *inner = allocate_array(1);
    inner->item[0] = make_int_svalue(7);
    array_t *outer = allocate_array(2);
    // The mapping goes first so that the hook runs while element 1 is still unprinted. The inner
    // array with its 7 must then survive on the printer's own reference to the outer one.
    outer->item[0].type = T_MAPPING;
    outer->item[0].u.map = m;
    outer->item[1].type = T_ARRAY;
    outer->item[1].u.arr = inner;
    // The reference from allocate_array moves into the global without being counted again, so the
    // single free in the hook gives it up.
    printed_root = svalue_t{T_ARRAY, 0, {0}};
    printed_root.u.arr = outer;
    svalue_print_hooks_t saved = svalue_print_hooks;
    svalue_print_hooks.object_name = freeing_object_name;
    std::string out;
    svalue_to_string(&printed_root, &out, 0, false, false);
    svalue_print_hooks = saved;
    EXPECT_EQ(out, "({ /* sizeof() == 2 */\n  ([ /* sizeof() == 1 */\n    1 : thing (named),\n  ]),\n"
                   "  ({ /* sizeof() == 1 */\n    7\n  })\n})");
    EXPECT_EQ(printed_root.type, T_INT) << "the hook ran";
}

}  // namespace
