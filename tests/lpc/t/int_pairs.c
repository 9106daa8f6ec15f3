// Integer operators and compare-and-branch on a local and a number or on
// two locals, the forms the evaluator runs in one step, against the same
// operators on globals, which it runs one instruction at a time.
inherit TEST_INHERIT;

#define MAX_INT 2147483647
#define MIN_INT (-MAX_INT - 1)

int ga, gb;

private mixed *by_locals(int a, int b) {
    int r1, r2, r3, r4, r5;
    if (a >= b) r1 = 1;
    if (a <= b) r2 = 1;
    if (a != b) r3 = 1;
    if (a == b) r4 = 1;
    for (int i = a; i < b && r5 < 3; i++) r5++;
    return ({ a + b, a - b, b ? (b == -1 ? 0 : a % b) : 0, a < b, a == b, r1, r2, r3, r4, r5 });
}

private mixed *by_globals() {
    int r1, r2, r3, r4, r5;
    if (ga >= gb) r1 = 1;
    if (ga <= gb) r2 = 1;
    if (ga != gb) r3 = 1;
    if (ga == gb) r4 = 1;
    for (int i = 0; ga + i < gb && r5 < 3; i++) r5++;
    return ({ ga + gb, ga - gb, gb ? (gb == -1 ? 0 : ga % gb) : 0, ga < gb, ga == gb, r1, r2, r3, r4, r5 });
}

void test_two_locals() {
    int *cases = ({ 0, 0, 5, 3, 3, 5, -7, 2, 7, -2, MAX_INT, 1, MIN_INT, 1, MIN_INT, -1, 17, 17, -5, -5 });
    for (int i = 0; i < sizeof(cases); i += 2) {
        ga = cases[i];
        gb = cases[i + 1];
        expect_eq(by_locals(ga, gb), by_globals(), ga + " and " + gb);
    }
}

void test_local_and_number() {
    int a = MAX_INT, b = MIN_INT, n = 10;
    expect_eq(({ a + 1, b - 1, n % 3, n < 11, n == 10, n - 63 }), ({ MIN_INT, MAX_INT, 1, 1, 1, -53 }));
    expect_eq(catch(ga = n % 0), "*Modulus by zero.\n", "modulus by zero still raises");
}

void test_other_types_take_the_general_path() {
    mixed s = "a", f = 1.5;
    expect_eq(s + 1, "a1", "string");
    expect_eq(f + 1, 2.5, "float");
    expect_eq(f < 2, 1, "float compared");
}
