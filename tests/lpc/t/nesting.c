// Values nested far deeper than any native stack could recurse: building,
// dropping and replacing them works for every kind of container. Each test
// starts with a fresh budget.
inherit TEST_INHERIT;

#define DEPTH 150000

class link { mixed next; }

mixed nested_array() {
    mixed a = ({ });
    for (int i = 0; i < DEPTH; i++) a = ({ a });
    return a;
}

void test_arrays() {
    mixed a;
    reset_eval_cost();
    a = nested_array();
    expect_eq(sizeof(a), 1);
    a = ({ 1 });
    expect_eq(a, ({ 1 }), "the old value went");
}

void test_mappings() {
    mapping m = ([ ]);
    reset_eval_cost();
    for (int i = 0; i < DEPTH; i++) m = ([ "in": m ]);
    expect_eq(sizeof(m), 1);
    m = 0;
}

void test_classes() {
    class link c = new(class link);
    reset_eval_cost();
    for (int i = 0; i < DEPTH; i++) {
        class link d = new(class link);
        d->next = c;
        c = d;
    }
    expect_true(classp(c->next));
    c = 0;
}

void test_function_pointers() {
    function f = (: 1 :);
    reset_eval_cost();
    for (int i = 0; i < DEPTH; i++) f = (: $(f) :);
    expect_true(functionp(f));
    f = 0;
}

void test_mixed_containers() {
    mixed v = 0;
    reset_eval_cost();
    for (int i = 0; i < DEPTH; i++) {
        if (i % 2) v = ({ v });
        else v = ([ i: v ]);
    }
    expect_true(mapp(v) || pointerp(v));
    v = 0;
}
