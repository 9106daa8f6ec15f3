// Function pointers: the kinds, calling with bound arguments first,
// evaluate, bind, functionp, function_owner, owners that went away and the
// printed form.
inherit TEST_INHERIT;

int global_value = 5;

int twice(int x) { return 2 * x; }
string join(string a, string b) { return a + b; }
varargs int count_args(mixed *rest...) { return sizeof(rest); }
string local_origin() { return origin(); }

// Declared ahead because calls to both come before their definitions.
string sprint(mixed v);
int strsrch_simple(string text, string what);

void test_evaluate() {
    // Each row is the result, the expected value and a label. The calls run while the array is
    // built, so an error in one row ends the test before anything is compared. In the bound-value
    // row $1 is the bound 10 and $2 the caller's 4, which gives 6.
    mixed *cases = ({
        ({ evaluate(5), 5, "a non-function is the result" }),
        ({ evaluate("x", 1, 2), "x", "the other arguments are dropped" }),
        ({ evaluate((: $1 + $2 :), 1, 2), 3, "functional" }),
        ({ evaluate((: $1 - $2, 10 :), 4), 6, "bound values come first" }),
        ({ evaluate((: join, "a" :), "b"), "ab", "bound values of a local pointer come first" }),
        ({ evaluate((: twice :), 21), 42, "local function" }),
        ({ evaluate((: simul_args :), 4, 2), 42, "simul_efun" }),
        ({ evaluate((: simul_args, 4 :), 2), 42, "simul_efun with a bound value" }),
        ({ evaluate((: sizeof :), ({ 1, 2, 3 })), 3, "efun" }),
        ({ evaluate((: file_name :)), file_name(this_object()), "efun default argument is the owner" }),
        ({ evaluate((: $1 :), 1, 2, 3), 1, "surplus arguments are dropped" }),
        ({ evaluate(function(int a, int b) { int c = a * 10; return c + b; }, 4, 2), 42, "anonymous function" }),
        ({ evaluate((: global_value :)), 5, "functional reading a global" }),
        ({ evaluate((: count_args :), 1, 2, 3), 3, "varargs local function" }),
        ({ (*(: $1 * 3 :))(5), 15, "the (*f)() call form" }),
        ({ evaluate((: debug_message :), ""), 0, "a void efun gives 0" }),
    });
    foreach (mixed *c in cases) expect_eq(c[0], c[1], c[2]);
    // Checked with undefinedp, outside the table, because comparing with 0 would not tell an
    // undefined result from a plain 0.
    expect_true(undefinedp(evaluate((: $1 :))), "a missing argument is undefined");
}

void test_origins() {
    object maker = clone_object("/data/fp_maker");
    expect_eq(evaluate((: local_origin :)), "local", "a pointer to a local function");
    expect_eq(evaluate((: origin() :)), "functional", "inside a functional");
    // Here the pointer calls the efun itself, with no functional body in between, so the answer
    // differs from the line above.
    expect_eq(evaluate((: origin :)), "function pointer", "an efun pointer");
    expect_eq(evaluate(maker->previous_fp()), this_object(), "previous_object is the caller");
    destruct(maker);
}

void test_efun_argument_checks() {
    // Rows hold the pointer and its arguments instead of a result, since the evaluation has to
    // happen inside the catch below. The strlen row expects the name sizeof, the same name that
    // test_printing gets for that pointer.
    mixed *cases = ({
        ({ (: sizeof :), ({ 1, 2 }), "*Too many arguments to efun sizeof in efun pointer.\n" }),
        ({ (: strlen :), ({ "ab", "c" }), "*Too many arguments to efun sizeof in efun pointer.\n" }),
        ({ (: call_other :), ({ 0 }), "*Too few arguments to efun call_other in efun pointer.\n" }),
        ({ (: file_name :), ({ 5 }), "*Bad argument 1 to file_name()\nExpected: object Got: 5.\n" }),
    });
    foreach (mixed *c in cases) expect_eq(catch(evaluate(c[0], c[1]...)), c[2], c[2]);
}

void test_functionp() {
    object maker = clone_object("/data/fp_maker");
    // Taken while maker still exists. The pointer stays a usable value after the destruct, and its
    // functionp result then has 0x20 added.
    function dead = maker->local_fp();
    mixed *cases;
    destruct(maker);
    // The results combine bits: a bound argument turns 66 into 66 | 0x10 = 82, and a destructed
    // owner turns it into 66 | 0x20 = 98. Pointers to twice and functionals that use a global or a
    // local function all have 64 set; test_bind shows that these kinds refuse a new owner.
    cases = ({
        ({ 0, 0 }),
        ({ (: 1 :), 5 }),
        ({ function(int a) { return a; }, 5 }),
        ({ (: twice :), 66 }),
        ({ (: file_name :), 3 }),
        ({ (: simul_twice :), 4 }),
        ({ (: global_value :), 69 }),
        ({ (: twice(2) :), 69 }),
        ({ (: twice, 1 :), 66 | 0x10 }),
        ({ dead, 66 | 0x20 }),
    });
    foreach (mixed *c in cases) expect_eq(functionp(c[0]), c[1], sprint(c[0]));
}

// The printed form of a value, as bad-argument errors show it.
string sprint(mixed v) {
    // deep_inventory is called only to fail: its bad-argument message quotes the value it was
    // given. So v must be something that efun rejects; an object would raise no error and leave no
    // text to cut.
    string text = catch(deep_inventory(v)), head = "Got: ";
    int i = strsrch_simple(text, head);
    // The slice starts right after the head and stops at the third character from the end,
    // dropping the final full stop and newline: "Got: 5.\n" gives "5".
    return text[i + sizeof(head)..<3];
}

// Position of `what` in `text`; -1 when absent.
int strsrch_simple(string text, string what) {
    // The bound keeps the whole slice inside text. When `what` is longer than text the loop never
    // runs and the result is -1.
    for (int i = 0; i + sizeof(what) <= sizeof(text); i++)
        if (text[i..i + sizeof(what) - 1] == what) return i;
    return -1;
}

void test_printing() {
    // A functional's body prints as <code> with its parameters numbered, so the named parameter a
    // also shows as $1. Bound values follow after a comma, with strings in quotes.
    mixed *cases = ({
        ({ (: 1 :), "(: <code>() :)" }),
        ({ (: $1 + $2 :), "(: <code>($1, $2) :)" }),
        ({ (: $1 + $2, 10 :), "(: <code>($1, $2), 10 :)" }),
        ({ function(int a) { return a; }, "(: <code>($1) :)" }),
        ({ (: file_name :), "(: file_name :)" }),
        ({ (: strlen :), "(: sizeof :)" }),
        ({ (: simul_twice :), "(: simul_twice :)" }),
        ({ (: join, "x", 3 :), "(: join, \"x\", 3 :)" }),
    });
    foreach (mixed *c in cases) expect_eq(sprint(c[0]), c[1], c[1]);
}

void test_owners() {
    object maker = clone_object("/data/fp_maker");
    function lf = maker->local_fp(), ef = maker->efun_fp(), fn = maker->functional_fp();
    // Saved now because the error expected after the destruct contains the owner's name, and maker
    // can no longer be asked then.
    string name = file_name(maker);
    expect_eq(function_owner(lf), maker);
    // The stringp check matters: without it two zeros would compare equal and pass.
    expect_true(stringp(geteuid(lf)) && geteuid(lf) == geteuid(maker), "geteuid is the owner's");
    expect_eq(evaluate(lf), "maker", "runs in its owner");
    expect_eq(evaluate(ef), file_name(maker), "the default argument is the owner");
    expect_eq(evaluate(maker->bound_local_fp(), "b"), "ab");
    expect_eq(evaluate(maker->global_fp()), 3, "reads the owner's global");
    expect_eq(evaluate(maker->calls_fp()), "maker", "calls the owner's function");
    expect_eq(catch(evaluate(maker->undefined_fp())), "*Undefined function: undefined_here\n");
    destruct(maker);
    expect_eq(function_owner(lf), 0, "a destructed owner reads as 0");
    expect_eq(geteuid(lf), 0, "a destructed owner has no euid");
    // All three kinds must fail, even the functional, whose code needs nothing but its argument.
    // test_bound_functional_outlives_its_owner shows the way round this.
    foreach (function f in ({ lf, ef, fn }))
        expect_eq(catch(evaluate(f)), "*Owner (" + name + ") of function pointer is destructed.\n", sprint(f));
}

void test_evaluate_in_a_destructed_object() {
    expect_true(undefinedp(clone_object("/data/fp_maker")->evaluate_after_destruct()));
}

void test_inherited_local_pointer() {
    object child = clone_object("/data/fp_child");
    // Comparing with direct() ties the pointer to the ordinary call; the next check pins the
    // actual string, so two equally wrong answers cannot pass.
    expect_eq(evaluate(child->get_fp()), child->direct(), "resolves as a call from the inherited code does");
    expect_eq(evaluate(child->get_fp()), "child");
    destruct(child);
}

void test_bind() {
    object maker = clone_object("/data/fp_maker");
    function own = (: file_name :), moved;
    expect_eq(catch(bind((: twice :), maker)), "*Illegal to rebind a pointer to a local function.\n");
    foreach (function f in ({ (: global_value :), (: twice(1) :) }))
        expect_eq(catch(bind(f, maker)),
                  "*Illegal to rebind a functional that references globals or local functions.\n", sprint(f));
    expect_eq(bind(own, this_object()), own, "binding to the owner changes nothing");
    // Binding to another object makes a new pointer; the checks below rely on `own` staying with
    // this object.
    moved = bind(own, maker);
    expect_eq(function_owner(moved), maker);
    expect_eq(evaluate(moved), file_name(maker), "the default argument follows the new owner");
    expect_eq(function_owner(own), this_object(), "the original keeps its owner");
    expect_eq(evaluate(bind((: $1 + $2, 1 :), maker), 2), 3, "bound arguments are kept");
    // `own` was bound to maker without trouble above, so the refusal comes from the target object
    // and not from the kind of pointer.
    expect_eq(catch(bind(own, load_object("/data/no_binding"))),
              "*Master object denied permission to bind() function pointer.\n", "valid_bind refuses");
    destruct(maker);
}

void test_bound_functional_outlives_its_owner() {
    object maker = clone_object("/data/fp_maker");
    // The bound functional belongs to this object, so destructing maker does not stop it, unlike
    // the unbound one in test_owners.
    function f = bind(maker->functional_fp(), this_object());
    destruct(maker);
    expect_eq(evaluate(f, 21), 42);
}

void test_errors_inside_pointers() {
    expect_eq(catch(evaluate((: error("inside\n") :))), "*inside\n");
    expect_eq(evaluate((: $1 + 1 :), 1), 2, "the machine is usable afterwards");
    // The throw unwinds two nested pointer calls to one catch, and the thrown value arrives as it
    // is, without the "*" that error() puts in front.
    expect_eq(catch(evaluate(function() { return evaluate((: throw("up") :)); })), "up", "nested");
}
