// Compile messages: type errors, declarations, break/continue rules, case
// labels, limits, the first-six-errors rule, call validation and the
// "inherited from both" warning with the definition that wins.
#include "compile_fixture.h"

namespace {

// Only the first message of a source is compared, so what the parser reports after it does not
// matter to the table.
struct message_case_t {
    const char *source;
    const char *message;  // the text after "test.c line N: "
};

TEST_F(CompileTest, ErrorMessagesOfTheTypeRules) {
    const message_case_t cases[] = {
        {"int x; void f() { x = \"a\"; }", "Bad assignment ( int vs string ).\n"},
        {"int x; string s; int f() { return x == s; }", "== always false because of incompatible types ( int vs string ).\n"},
        {"int x; string s; int f() { return x != s; }", "!= always true because of incompatible types ( int vs string ).\n"},
        {"f() { }", "\"#pragma strict_types\" requires type of function\n"},
        {"int f() { return \"a\"; }", "Type of returned value doesn't match function return type ( string vs int )\n"},
        {"int x; void f() { x += \"a\"; }", "Bad assignment ( int vs string ).\n"},
        {"void f() { int a; a++ ; string s; }", "syntax error\n"},
        {"void f() { int a; int a; }", "Illegal to redeclare local name 'a'\n"},
        {"void f(void a) { }", "Illegal to declare argument of type void.\n"},
        {"void f() { void a; }", "Illegal to declare local variable of type void.\n"},
        {"void x;", "Illegal to declare global variable of type void.\n"},
        {"void f() { y = 1; }", "Undefined variable 'y'\n"},
        {"void f() { g(); }", "Undefined function g\n"},
        {"void f() { break; }", "break statement outside loop\n"},
        {"void f() { continue; }", "continue statement outside loop\n"},
        {"void f() { while (1) catch { break; }; }", "Cannot break out of catch { } or time_expression { }\n"},
        {"void f() { while (1) catch { continue; }; }", "Cannot continue out of catch { } or time_expression { }\n"},
        {"void f(int a) { switch (a) { case 1: break; case \"a\": break; } }", "Mixed case label list not allowed\n"},
        {"void f(int a) { switch (a) { default: break; default: break; } }", "Duplicate default\n"},
        {"void f(int a) { switch (a) { case \"a\"..\"b\": break; } }", "String case labels not allowed as range bounds\n"},
        {"void f(int a) { switch (a) { case 1 / 0: break; } }", "Division by zero\n"},
        {"void f(int a) { switch (a) { case 1 % 0: break; } }", "Modulo by zero\n"},
        {"int f() { return 1 / 0; }", "Divide by zero in constant\n"},
        {"int f() { return 1 % 0; }", "Modulo by zero constant\n"},
        {"int f() { string s; return ~s; }", "Bad argument to ~\n"},
        {"int f() { string s; return -s; }", "Bad argument to unary '-'\n"},
        {"void f() { string s; s++; }", "Bad argument 1 to x++\n"},
        {"void f() { 1 = 2; }", "syntax error\n"},
        {"mixed g(); void f() { g() = 2; }", "Illegal lvalue\n"},
        {"void f() { mapping m; m - 1; }", "Invalid types to '-' ( mapping vs int )\n"},
        {"int f() { string s; return s | 1; }", "Bad left argument to '|' : \"string \"\n"},
        {"int f() { string s; return 1 < ({}); }", "Bad right argument to '<' : \"mixed * \"\n"},
        {"void f() { mapping m; m - m; }", "Bad argument number 1 to '-'\n"},
        {"function f() { int i; return (: i :); }", "Illegal to use local variable in functional.\n"},
        {"class c { int a; } class c { int b; }", "Illegal to redefine class c\n"},
        {"void f() { mixed x; x->a = 1; }", "Left argument of -> is not a class\n"},
        {"class c { int a; } void f() { class c x; x->b = 1; }", "Class 'c' has no member 'b'\n"},
        {"void f() { function g = function(int *a...) { }; }", "Anonymous varargs functions aren't implemented\n"},
        {"void f() { efun::nosuch(); }", "Unknown efun: nosuch\n"},
        {"void f() { ::nosuch(); }", "No such inherited function nosuch\n"},
        {"void f() { this_object(1, 2); }", "Too many arguments to this_object\n"},
        {"void f() { environment(1, 2); }", "Too many arguments to environment\n"},
        {"void f() { call_other(); }", "Too few arguments to call_other\n"},
        {"int g(int a) { return a; } void f() { g(); }", "Wrong number of arguments to g\n    Expected: 1  Got: 0\n"},
        {"int g(int a) { return a; } void f() { g(\"x\"); }", "Bad argument 1 of g ( int vs string )\n"},
        {"int g(int a) { return a; } void f() { g(({})...); }",
         "Illegal to pass a variable number of arguments to non-varargs function g\n\n"},
        {"int g(); void f() { } int g(int a) { return a; }", "Number of arguments disagrees with previous definition.\n"},
        {"void f() { mixed *a; this_object(a...); }",
         "Illegal to pass variable number of arguments to non-varargs efun this_object\n"},
        {"void f() { strlen(1); }", "Bad argument 1 to efun strlen()\n"},
        {"void f() { pow(2.0, \"x\"); }", "Bad argument 2 to efun pow()\n"},
        {"void f() {} void f() {}", "Redeclaration of function f.\n"},
        {"nomask void f(); nomask void f() {} void f() {}", "Redeclaration of function f.\n"},
        {"int x = \"a\";", "Type mismatch ( int vs string ) when initializing x\n"},
        {"int x += 1;", "Only '=' is legal in initializers.\n"},
        {"void f() { int x += 1; }", "Only '=' is allowed in initializers.\n"},
        {"void f() { int x = \"a\"; }", "Type mismatch ( int vs string ) when initializing x\n"},
    };
    for (const message_case_t &c : cases) {
        std::vector<std::string> errs = errors_of(c.source);
        // Stops the test if a source compiles without a message, since errs[0] would then not
        // exist.
        ASSERT_FALSE(errs.empty()) << c.source;
        EXPECT_EQ(text_of(errs[0]), c.message) << c.source;
    }
}

// These pin down leniency that a stricter check could easily remove: adding a number to a string,
// a bare return in an int function, a reversed case range such as 5..3, and the label 0 beside
// string labels. Adjacent strings are joined even in a label. Only a non-null program is required,
// so warnings are allowed.
TEST_F(CompileTest, AcceptedForms) {
    const char *sources[] = {
        "create() {}",
        "string s; void f() { s += 1; s += 1.5; }",
        "int f() { return; }",
        "#pragma no_strict_types\nf() { return 1; }",
        "int f(int a) { switch (a) { case 5..3: return 1; case 0: return 2; } return 0; }",
        "int f(string a) { switch (a) { case 0: return 2; case \"x\" \"y\": return 1; } return 0; }",
        "mixed f() { return ([ \"a\": 1, \"b\": ({ 1, 2 }) ]); }",
        "class pt { int x, y; } int f() { class pt p = new(class pt, x: 3); return p->x + p->y; }",
        "class pt { int x; } int f() { class pt *a = ({ new(class pt) }); return a[0]->x; }",
        "int f() { int x; return catch(x = 1) ? 1 : 0; }",
        "int f(mixed *a) { int n; foreach (int x in a) n += x; return n; }",
        "int f(mapping m) { int n; foreach (mixed k, int v in m) n += v; return n; }",
        "int f() { function g = function(int a) { return a * 2; }; return evaluate(g, 2); }",
        "int f() { return sizeof(({ 1, 2, 3 })); }",
        "int g(int a, int b) { return a - b; } int f() { return g(1, 2) + evaluate((: g, 1 :), 3); }",
        "string f(string s) { return s[1..] + s[<2..<1] + s[0..0]; }",
        "int f() { int i, j = 3; i = j = 4; return i ? j : i ? 1 : 2; }",
        "int f(int a) { if (a) if (a > 1) return 1; else return 2; return 3; }",
        "varargs int f(int a, int b) { return a; } int g() { return f(1); }",
        "int f(int *a...) { return sizeof(a); }",
        "int f() { string s = \"x\"; int n; sscanf(s, \"%d\", n); return n; }",
    };
    for (const char *src : sources) {
        // Keeps the text shown on a failure to the messages of this source.
        compile_fixture::messages().clear();
        program_t *p = compile(src);
        EXPECT_NE(p, nullptr) << src << "\n" << joined_messages();
        // The test owns the program that compile() returns and has to free it, but a failed
        // compile gives null.
        if (p) free_prog(p, true);
    }
}

// A malformed literal reports the same whether its opening is written
// together or with blanks inside the pair (the line is that of the error).
TEST_F(CompileTest, MalformedOpeningsReportAlikeWithBlanks) {
    // The spaced forms use a blank, a tab and a newline in turn, as the lexer must join the
    // opening across each of them.
    const struct {
        const char *together;
        const char *spaced;
        const char *first;  // the first message, without its "file line N: " head
    } cases[] = {
        {"mixed f() { return ({ 1, 2 ); }", "mixed f() { return ( { 1, 2 ); }", "syntax error\n"},
        {"mixed f() { return ({ 1 ]); }", "mixed f() { return (\n{ 1 ]); }", "syntax error\n"},
        {"mixed f() { return ({ 1 } ; }", "mixed f() { return (\t{ 1 } ; }", "syntax error\n"},
        {"mixed f() { return ([ 1 ]); }", "mixed f() { return ( [ 1 ] ); }", "syntax error\n"},
        {"mixed f() { return ([ 1 : ]); }", "mixed f() { return (\n[ 1 : ] ); }", "syntax error\n"},
        {"mixed f() { return (: 1 ); }", "mixed f() { return ( : 1 ); }", "syntax error\n"},
        {"mixed f() { return (: \"x\" :); }", "mixed f() { return ( : \"x\" : ); }",
         "Function pointer returning string constant is NOT a function call\n"},
        {"mixed f() { int x; return (: x :); }", "mixed f() { int x; return (\t: x :\t); }",
         "Illegal to use local variable in functional.\n"},
    };
    auto texts = [&](const char *source) {
        std::vector<std::string> out;
        for (const std::string &m : errors_of(source)) out.push_back(text_of(m));
        return out;
    };
    for (const auto &c : cases) {
        std::vector<std::string> together = texts(c.together);
        // Without this, two empty lists would compare as equal below, and together[0] would be
        // read from an empty list.
        ASSERT_FALSE(together.empty()) << c.together;
        EXPECT_EQ(together[0], c.first) << c.together;
        // Compares the full lists, so the follow-up errors must agree as well as the first.
        EXPECT_EQ(texts(c.spaced), together) << c.spaced;
    }
}

// The program exists and the single message is marked as a warning, so a missing value does not
// fail the compile.
TEST_F(CompileTest, ReturnWithoutValueInIntFunctionOnlyWarns) {
    program_t *p = compile("int f() { return; }");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "test.c line 1: Warning: Non-void functions must return a value.\n");
    free_prog(p, true);
}

TEST_F(CompileTest, SevenErrorsGiveSixReports) {
    const struct {
        const char *line;   // one error; %d is the line number
        const char *sixth;  // the report of the sixth
    } cases[] = {
        {"void f%d() { undefined_%d = 1; }\n", "test.c line 6: Undefined variable 'undefined_5'\n"},
        {"void f%d() { int x; x = \"%d\"; }\n", "test.c line 6: Bad assignment ( int vs string ).\n"},
    };
    for (const auto &c : cases) {
        std::string src;
        // i starts at 0, so the sixth line defines f5 and names undefined_5.
        for (int i = 0; i < 7; i++) {
            char line[128];
            // Both templates take the number twice, once in the function's name and once in the
            // faulty part.
            snprintf(line, sizeof line, c.line, i, i);
            src += line;
        }
        std::vector<std::string> errs = errors_of(src);
        // Must stop here on a shorter list, because errs[5] is read next.
        ASSERT_EQ(errs.size(), 6u) << src;
        EXPECT_EQ(errs[5], c.sixth) << src;
    }
}

// 1000 open parentheses need that many parser states at once, which is more than the stack allows.
// The result must be an ordinary error message and not a crash.
TEST_F(CompileTest, DeepNestingStopsWithParserStackOverflow) {
    std::string open, close;
    for (int i = 0; i < 1000; i++) {
        // A newline after each hundred keeps the lines short. On a single line the 1000
        // parentheses and the rest of the source would come near the lexer's limit of 1024
        // characters and could fail for that reason instead.
        open += i % 100 == 99 ? "(\n" : "(";
        close += i % 100 == 99 ? ")\n" : ")";
    }
    std::string src = "int f() { return " + open + "1" + close + "; }";
    std::vector<std::string> errs = errors_of(src);
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(text_of(errs[0]), "parser stack overflow\n");
    // Long flat lists are not limited.
    std::string list;
    // 3000 statements in a row are reduced one after the other, so the stack stays shallow however
    // long the function gets.
    for (int i = 0; i < 3000; i++) list += "x = x + 1;\n";
    program_t *p = compile("void f() { int x;\n" + list + "}\n");
    EXPECT_NE(p, nullptr) << joined_messages();
    if (p) free_prog(p, true);
}

// The limit is 40 locals in a function. The names v0, v1 and so on all differ, so the failure at
// 41 cannot come from a redeclared name.
TEST_F(CompileTest, FortyLocalsButNotFortyOne) {
    auto with_locals = [](int n) {
        std::string s = "void f() {";
        for (int i = 0; i < n; i++) s += " int v" + std::to_string(i) + ";";
        return s + " }";
    };
    program_t *p = compile(with_locals(40));
    EXPECT_NE(p, nullptr) << joined_messages();
    if (p) free_prog(p, true);
    std::vector<std::string> errs = errors_of(with_locals(41));
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(text_of(errs[0]), "Too many local variables\n");
}

TEST_F(CompileTest, InheritedFromBothWarningAndTheDefinitionThatWins) {
    // An inherited file has to be loaded before the program that inherits it is compiled, since
    // compile() does not load it. g() calls f() so that a.c holds a call whose target can change.
    ASSERT_NE(load("int f() { return 1; }\nint g() { return f(); }\n", "a.c"), nullptr) << joined_messages();
    ASSERT_NE(load("int f() { return 2; }\n", "b.c"), nullptr) << joined_messages();
    // Loading may have left messages, and the count below must cover c.c alone.
    compile_fixture::messages().clear();
    program_t *c = compile("inherit \"a\";\ninherit \"b\";\n", "c.c");
    ASSERT_NE(c, nullptr) << joined_messages();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "c.c line 3: Warning: f() inherited from both /b.c and /a.c; using the definition in /b.c.\n");
    // The slot a's code calls for f (a's slot 0 at offset 0) now holds b's f.
    function_target_t t = resolve_function_slot(c, 0);
    // Has to come before free_prog(), because the target is found through c.
    EXPECT_STREQ(t.prog->name, "b.c");
    free_prog(c, true);

    compile_fixture::messages().clear();
    // An own definition settles the clash, so the warning disappears, and slot 0 now leads to d.c
    // in place of b.c.
    program_t *d = compile("inherit \"a\";\ninherit \"b\";\nint f() { return 3; }\n", "d.c");
    ASSERT_NE(d, nullptr) << joined_messages();
    EXPECT_TRUE(messages().empty()) << joined_messages();
    // An inherited function calling f reaches the override.
    t = resolve_function_slot(d, 0);
    EXPECT_STREQ(t.prog->name, "d.c");
    free_prog(d, true);

    // Through an inherit in between, both files are named with their ".c".
    ASSERT_NE(load("inherit \"a\";\n", "mid.c"), nullptr) << joined_messages();
    compile_fixture::messages().clear();
    program_t *e = compile("inherit \"mid\";\ninherit \"b\";\n", "e.c");
    ASSERT_NE(e, nullptr) << joined_messages();
    ASSERT_EQ(messages().size(), 1u);
    // The warning names the file that defines f and adds the direct inherit in brackets, so that a
    // reader can find the path to it.
    EXPECT_EQ(messages()[0],
              "e.c line 3: Warning: f() inherited from both /b.c and /a.c (via /mid.c); using the definition in /b.c.\n");
    free_prog(e, true);
}

TEST_F(CompileTest, NomaskFunctionsCannotBeRedefined) {
    ASSERT_NE(load("nomask int f() { return 1; }\n", "base.c"), nullptr) << joined_messages();
    // Defining f again is an error even though its type and arguments are the same, because the
    // base marks it nomask.
    std::vector<std::string> errs = errors_of("inherit \"base\";\nint f() { return 2; }\n");
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(text_of(errs[0]), "Illegal to redefine 'nomask' function \"f\"\n");
    // A prototype changes nothing and is accepted.
    compile_fixture::messages().clear();
    // The difference from the source above is the missing body: a mere prototype leaves the
    // inherited f in place, and the call in g compiles.
    program_t *p = compile("inherit \"base\";\nint f();\nint g() { return f(); }\n");
    EXPECT_NE(p, nullptr) << joined_messages();
    if (p) free_prog(p, true);
}

// The two disagreements differ in weight. A changed return type is a warning and the program is
// still built; a changed number of arguments is an error.
TEST_F(CompileTest, PrototypeDisagreementsAreReportedOnce) {
    program_t *p = compile("int g();\nvoid f() { g(); }\nstring g() { return \"\"; }\n");
    ASSERT_NE(p, nullptr) << joined_messages();
    ASSERT_EQ(messages().size(), 1u) << joined_messages();
    EXPECT_EQ(messages()[0], "test.c line 3: Warning: Return type doesn't match prototype ( int vs string )\n");
    free_prog(p, true);
    std::vector<std::string> errs = errors_of("int g();\nint g(int a) { return a; }\n");
    // ASSERT is used for the size so that errs[0] exists for the comparison below.
    ASSERT_EQ(errs.size(), 1u) << joined_messages();
    EXPECT_EQ(text_of(errs[0]), "Number of arguments disagrees with previous definition.\n");
}

TEST_F(CompileTest, ConstantsConvertToTheNumberKindAnEfunTakes) {
    // pow takes floats only: the int constants become reals at compile time.
    std::string l = listing_of("float f() { return pow(2, 3); }");
    // The listing prints a real with six decimals, so finding "real 2.000000" shows that the
    // constant 2 was stored as a float and not as an int.
    EXPECT_NE(l.find("real 2.000000"), std::string::npos) << l;
    EXPECT_NE(l.find("real 3.000000"), std::string::npos) << l;
}

// Class types of inherited functions and variables name the inherited
// program's classes; here they are the copies of the same name, wherever
// these stand in this program's class table.
TEST_F(CompileTest, InheritedClassTypesNameTheCopiedClasses) {
    // pt is used here in each place where a type must be carried over: a member, a global
    // variable, a return type and a parameter.
    ASSERT_NE(load("#pragma save_types\nclass pt { int x; class pt *near; }\nclass pt origin;\n"
                   "class pt make() { return new(class pt); }\nint norm(class pt p) { return p->x; }\n",
                   "base.c"),
              nullptr)
        << joined_messages();
    // extra comes before the inherit, so pt stands at a different place in the class table of
    // mid.c than in base.c.
    ASSERT_NE(load("class extra { int e; }\ninherit \"base\";\n", "mid.c"), nullptr) << joined_messages();
    // Assigns to p from a plain call, an inherited variable, a :: call and an element of a member
    // array, then passes it as an argument. If one of these kept the class number of the base, the
    // types would not match and the compile would fail.
    const char *uses =
        "int f() { class pt p = make(); p = origin; p = ::make(); p = p->near[0];\n"
        "    return norm(p) + origin->x + make()->x; }\n";
    // The heads vary where pt lands: behind a class of the program itself, first in the table, and
    // inherited through mid.c, where the number has to be translated twice.
    for (const char *head : {"class other { string s; }\ninherit \"base\";\n", "inherit \"base\";\n",
                             "class other { string s; }\ninherit \"mid\";\n"}) {
        compile_fixture::messages().clear();
        program_t *p = compile(std::string(head) + uses);
        EXPECT_NE(p, nullptr) << head << joined_messages();
        if (p) free_prog(p, true);
    }
    // The opposite case: the translation must not make classes interchangeable. Both names in the
    // message are looked up in this program's table, so a wrong number would also show up as a
    // wrong name.
    std::vector<std::string> errs =
        errors_of("class other { string s; }\ninherit \"base\";\nint f() { return norm(new(class other)); }\n");
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(text_of(errs[0]), "Bad argument 1 of norm ( class pt vs class other )\n");
}

// The prototype comes before the inherit, so f already has an entry when the real definition
// arrives from a.c.
TEST_F(CompileTest, PrototypeTakesTheInheritedDefinition) {
    ASSERT_NE(load("int f() { return 1; }\n", "a.c"), nullptr) << joined_messages();
    program_t *p = compile("int f();\ninherit \"a\";\nint g() { return f(); }\n", "p.c");
    ASSERT_NE(p, nullptr) << joined_messages();
    // A lookup by name gives -1 when the program itself defines no such function. f is now found
    // through the inherit only.
    int d = find_defined_function(p, findstring("f"));
    EXPECT_EQ(d, -1) << "the displaced prototype record is dropped";
    const char *gname = findstring("g");
    int g = find_defined_function(p, gname);
    // g has to remain findable, which shows that dropping the record of f did not disturb the
    // entries of the others.
    ASSERT_GE(g, 0);
    // Slot 0, the one g uses to call f, has to lead to the body in a.c and not to the empty
    // prototype.
    function_target_t t = resolve_function_slot(p, 0);
    EXPECT_STREQ(t.prog->name, "a.c");
    free_prog(p, true);
}

TEST_F(CompileTest, SecondVariableOfTheSameNameIsStatic) {
    ASSERT_NE(load("int v;\n", "a.c"), nullptr) << joined_messages();
    ASSERT_NE(load("int v;\n", "b.c"), nullptr) << joined_messages();
    program_t *p = compile("inherit \"a\";\ninherit \"b\";\nint f() { return v; }\n", "p.c");
    ASSERT_NE(p, nullptr) << joined_messages();
    // Variables are not merged by name as functions are: each parent's code works on its own v, so
    // both need storage.
    EXPECT_EQ(p->num_variables, 2);
    // f reads the second v (the name's latest variable).
    EXPECT_NE(listing(p).find("global v"), std::string::npos);
    free_prog(p, true);
}

// A missing parent is not a compile error. The null program comes with no message and with
// inherit_file set, and that combination tells the caller which file is needed.
TEST_F(CompileTest, InheritOfAnUnloadedFileNamesIt) {
    program_t *p = compile("inherit \"/std/room\";\nint f() { return 1; }\n");
    EXPECT_EQ(p, nullptr);
    ASSERT_NE(inherit_file, nullptr);
    // The name is given without the leading slash of the source.
    EXPECT_STREQ(inherit_file, "std/room");
    EXPECT_TRUE(messages().empty());
}

TEST_F(CompileTest, ExplicitInheritedCalls) {
    ASSERT_NE(load("int f() { return 1; }\nprivate int p() { return 2; }\n", "base.c"), nullptr) << joined_messages();
    // f is overridden here, so an ordinary call would reach the new f and recurse. Both the named
    // and the bare :: form have to bypass the override, which the listing shows as call_inherited.
    program_t *q = compile("inherit \"base\";\nint f() { return base::f() + ::f(); }\n", "q.c");
    ASSERT_NE(q, nullptr) << joined_messages();
    EXPECT_NE(listing(q).find("call_inherited"), std::string::npos);
    free_prog(q, true);
    // Going through :: does not get around private. It has a message of its own, different from
    // that of the plain call to p() below.
    std::vector<std::string> errs = errors_of("inherit \"base\";\nint g() { return ::p(); }\n");
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(text_of(errs[0]), "Called function is private.\n");
    errs = errors_of("inherit \"base\";\nint g() { return p(); }\n");
    ASSERT_FALSE(errs.empty());
    EXPECT_EQ(text_of(errs[0]), "Illegal to call private function 'p'\n");
}

}  // namespace
