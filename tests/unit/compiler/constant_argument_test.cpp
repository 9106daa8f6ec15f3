// Constant efun arguments of the other numeric type than the only one an
// argument takes are converted by the compiler as the runtime converts:
// floats beyond the int range become the nearest int.
#include "../interpreter/eval_fixture.h"
#include "compile_fixture.h"

namespace {

struct ConstantArgumentTest : EvalTest, compile_helper_t {
    void SetUp() override {
        EvalTest::SetUp();
        set_up_compiler();
    }
    void TearDown() override {
        tear_down_compiler();
        EvalTest::TearDown();
    }
};

TEST_F(ConstantArgumentTest, FloatsBeyondTheIntRangeAreClamped) {
    const struct {
        const char *call;
        const char *result;
    } cases[] = {
        {"allocate(-100000000000.0)", "error *Illegal array size.\n"},
        {"allocate(100000000000.0)", "error *Illegal array size.\n"},
        {"sizeof(allocate(2.9))", "2"},
    };
    for (const auto &c : cases) {
        program_t *prog = compile(std::string("mixed f() { return ") + c.call + "; }");
        ASSERT_NE(prog, nullptr) << c.call << ": " << joined_messages();
        test_object_t ob(prog, "test");
        EXPECT_EQ(run_text(ob.ob, prog->defined_functions[find_defined_function(prog, findstring("f"))].slot),
                  c.result)
            << c.call;
    }
}

}  // namespace
