// Functionals with $(...) values: taken when the functional is made, from
// the locals and globals of the function that makes it, and bound in front
// of the bound arguments and the caller's.
inherit TEST_INHERIT;

int counter;
int global_value = 5;

int next_count() { return ++counter; }

// The functional outlives this call, so n has to go in by value: make_adder(100) still adds 100
// when map() calls it later.
function make_adder(int n) { return (: $1 + $(n) :); }

void test_values_are_taken_when_made() {
    int a = 3;
    function f = (: $1 * 10 + $(a) :);
    a = 7;
    expect_eq(evaluate(f, 4), 43, "the local's value when the functional was made");
    expect_eq(evaluate(make_adder(10), 5), 15, "a parameter of the making function");
    expect_eq(map(({ 1, 2, 3 }), make_adder(100)), ({ 101, 102, 103 }), "as a callback");
    global_value = 5;
    f = (: $(global_value) :);
    global_value = 6;
    expect_eq(evaluate(f), 5, "a global's value when made");
}

void test_values_with_bound_arguments() {
    int a = 3;
    // The value of $(a) does not shift the numbering: $1 is the bound 1 and $2 the caller's 2, so
    // the sum is 100 + 20 + 3.
    expect_eq(evaluate((: $1 * 100 + $2 * 10 + $(a), 1 :), 2), 123, "bound arguments are $1 on");
    expect_eq(evaluate((: $(a) + $(a * 2) + $(a * 3) :)), 18, "three values");
    expect_eq(evaluate((: $(({ a, a + 1 }))[$1] :), 1), 4, "an array value indexed by $1");
}

void test_values_are_computed_once() {
    function f;
    counter = 0;
    f = (: $(next_count()) :);
    expect_eq(({ evaluate(f), evaluate(f), counter }), ({ 1, 1, 1 }), "once, when made");
    (: $(next_count()) :);
    expect_eq(counter, 2, "an unused functional still computes its values");
}

void test_nested_functionals() {
    int a = 4;
    // $(a) belongs to outer and is fixed at 4 here. The $(...) around it is computed when outer
    // runs and makes the inner functional: 4 + 10 = 14, and the inner call adds 1.
    function outer = (: (: $($(a) + $1) + $1 :) :);
    a = 0;
    expect_eq(evaluate(evaluate(outer, 10), 1), 15, "each $(...) reaches out one functional");
}

void test_binding() {
    object other = clone_object("/data/plain");
    function only_values = (: $(global_value) + $1 :);
    // The expected value is worked out from global_value because test_values_are_taken_when_made
    // leaves it at 6, not 5.
    expect_eq(evaluate(bind(only_values, other), 1), global_value + 1, "values alone keep a functional bindable");
    expect_eq(catch(bind((: global_value + $1 :), other)),
              "*Illegal to rebind a functional that references globals or local functions.\n",
              "a global read by the body does not");
    destruct(other);
}
