// Array, mapping and function-pointer literals written with blanks, tabs
// and newlines between the "(" and its "{", "[" or ":" and inside the
// closing pairs, next to the forms that must keep their meaning.
inherit TEST_INHERIT;
inherit "/data/lib_a";

// Hides the inherited from_a, whose answer is "a". The two answers differ so that the tests of ::
// can tell which definition was called.
string from_a() { return "own"; }
int twice(int x) { return 2 * x; }

void test_arrays() {
    expect_eq(( { 1, 2 } ), ({ 1, 2 }), "space");
    // The blanks in this literal are real tabs. Turned into spaces, the line would merely repeat
    // the one above.
    expect_eq((	{ 1, 2 }	), ({ 1, 2 }), "tab");
    expect_eq((
        { 1, 2 }
    ), ({ 1, 2 }), "newline");
    expect_eq(( /* a comment */ { 3 } ), ({ 3 }), "a comment");
    expect_eq(( { } ), ({ }), "empty");
    expect_eq(( { ( { 1 } ), ({ 2 }) } ), ({ ({ 1 }), ({ 2 }) }), "nested");
    expect_eq(sizeof(( { 1, 2, 3, } )), 3, "a trailing comma");
}

void test_mappings() {
    expect_eq(( [ "a" : 1 ] ), ([ "a": 1 ]), "space");
    expect_eq((	[ "a" : 1 ]	), ([ "a": 1 ]), "tab");
    expect_eq((
        [ "a" : 1, "b" : ( { 2 } ) ]
    ), ([ "a": 1, "b": ({ 2 }) ]), "newline");
    expect_eq(( [ ] ), ([ ]), "empty");
}

void test_function_pointers() {
    expect_eq(evaluate(( :twice: ), 4), 8, "space");
    expect_eq(evaluate((	: twice :	), 4), 8, "tab");
    expect_eq(evaluate((
        :twice:
    ), 4), 8, "newline");
    // The 5 is bound into the pointer, so evaluate needs no argument and gets 2 * 5 = 10.
    expect_eq(evaluate(( : twice, 5 : )), 10, "bound argument");
    expect_eq(evaluate(( : $1 + $2 : ), 1, 2), 3, "a functional");
    expect_eq(evaluate(( : sizeof : ), ({ 1, 2 })), 2, "an efun");
    expect_eq(evaluate((: twice :), 1), 2, "written together with blanks after");
    expect_eq(evaluate((:twice:), 1), 2, "written together");
}

void test_forms_that_keep_their_meaning() {
    int x = 1;
    // The hard case: a parenthesis, a blank and a colon would open a function pointer, but a
    // second colon right after makes it the scope operator.
    expect_eq(( ::from_a() ), "a", "a parenthesised inherited call");
    expect_eq((::from_a()), "a", "written together");
    expect_eq((
        ::from_a()), "a", "a newline before ::");
    expect_eq(from_a(), "own", "the own definition");
    expect_eq((x ? "a" : "b"), "a", "a ternary in parentheses");
    // The first colon after the blank opens the pointer and the second closes it with the
    // parenthesis; the third belongs to the ternary. x is 1, so twice(3) gives 6.
    expect_eq(evaluate((x ?( :twice: ): 0), 3), 6, "a function pointer after ?");
    // Here the colon comes before the parenthesis, so it separates the branches and ( 2 ) is a
    // plain expression.
    expect_eq((!x ? 1 :( 2 )), 2, "a parenthesis after :");
}
