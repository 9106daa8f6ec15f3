// The float mathematics efuns and their domain errors.
#include "efun_run_fixture.h"

namespace {

// Evaluates the float efuns at points with known results, then at arguments just outside their
// domains, where they must raise an LPC error instead of returning a value. Results print with six
// significant digits, so half of pi reads 1.5708.
TEST_F(EfunTest, MathValues) {
    const efun_case_t cases[] = {
        {"sin(0.0)", "0"},
        {"cos(0.0)", "1"},
        {"tan(0.0)", "0"},
        {"asin(1.0)", "1.5708"},
        {"acos(1.0)", "0"},
        {"atan(1.0)", "0.785398"},
        {"sqrt(16.0)", "4"},
        {"log(1.0)", "0"},
        {"exp(0.0)", "1"},
        {"pow(2.0, 10.0)", "1024"},
        {"pow(4.0, 0.5)", "2"},
        {"floor(-1.5)", "-2"},
        {"floor(2.5)", "2"},
        {"ceil(-1.5)", "-1"},
        {"ceil(2.1)", "3"},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, MathDomainErrors) {
    // Zero is inside the domain of sqrt but outside that of log.
    const efun_case_t cases[] = {
        {"asin(-1.5)", "error *math: asin(x) with (x < -1.0)\n"},
        {"asin(1.5)", "error *math: asin(x) with (x > 1.0)\n"},
        {"acos(-1.5)", "error *math: acos(x) with (x < -1.0)\n"},
        {"acos(1.5)", "error *math: acos(x) with (x > 1.0)\n"},
        {"sqrt(-0.5)", "error *math: sqrt(x) with (x < 0.0)\n"},
        {"log(0.0)", "error *math: log(x) with (x <= 0.0)\n"},
        {"log(-1.0)", "error *math: log(x) with (x <= 0.0)\n"},
        {"sqrt(0.0)", "0"},
    };
    EXPECT_EXPRS(cases);
    // The root of -1 is not a number, and comparing that with 0 is false either way, so a bare x
    // <= 0.0 test would let it through.
    EXPECT_EQ(expr("log(pow(-1.0, 0.5))"), "error *math: log(x) with (x <= 0.0)\n")
        << "not a number";
}

}  // namespace
