// The LPC program generator of fuzz_gen: an inherit, a class, globals,
// functions f0..f5 and create, untyped and without strict types; nesting is
// bounded, locals are declared at block starts and never used inside (: :).
#include "lpc_gen.h"

#include <vector>

namespace {

// The functions are f0 to f5, and number n takes n % 3 parameters. generate_lpc() and call() each
// work that out for themselves, so both have to change together.
constexpr int NUM_FUNCTIONS = 6;
constexpr int NUM_GLOBALS = 4;  // g0..g3, mixed; k0 and k1 hold class values
constexpr int NUM_MEMBERS = 3;
constexpr int MAX_EXPR_DEPTH = 5;
constexpr int MAX_STMT_DEPTH = 4;
constexpr int MAX_BLOCK_STATEMENTS = 5;
// Caps the locals in scope at one time, not those of a whole function, since block() gives its
// numbers back at the end.
constexpr int MAX_LOCALS = 30;
constexpr int MAX_ELEMENTS = 4;
constexpr int MAX_CASES = 5;
// Not a hard limit: a line is broken only at the first gap() after it has passed this length, so
// it can run on until then.
constexpr size_t LONG_LINE = 160;

// Negative numbers and floats stand in parentheses: "-" before them must
// not make "--", nor ".." after a float a malformed number.
const char *const integer_literals[] = {"0",     "1",     "(-1)",       "2",    "7",          "31",
                                    "32",    "33",    "255",        "256",  "65535",      "65536",
                                    "1000",  "'a'",   "2147483647", "0x7fffffff", "(-2147483647 - 1)"};
const char *const float_literals[] = {"(0.0)", "(1.5)", "(-2.5)", "(0.1)", "(100000000000.0)",
                                      "(340282346638528859811704183484516925440.0)"};
const char *const string_literals[] = {"\"\"", "\"a\"", "\"abc\"", "\"hello world\"", "\"%d %s\"", "\"f1\"",
                                       "\"\\n\"", "\"create\""};
const char *const object_paths[] = {"\"/fuzz_input\"", "\"/data/plain\"", "\"/data/container\"",
                                    "\"/data/movable\"", "\"/data/living_thing\"", "\"/data/shadow_lib\""};
const char *const binary_ops[] = {"+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>",
                                  "<", "<=", ">", ">=", "==", "!=", "&&", "||"};
const char *const assign_ops[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};

// Both bounds are inclusive. efun_call() picks a count between them, so {"call_out", 2, 3} is
// written with two or three arguments.
struct efun_t {
    const char *name;
    int min_args, max_args;
};

// Efuns with the argument counts they accept (those not built yet fail at
// run time, which is fine).
const efun_t efuns[] = {
    {"sizeof", 1, 1},         {"typeof", 1, 1},          {"intp", 1, 1},
    {"stringp", 1, 1},        {"pointerp", 1, 1},        {"mapp", 1, 1},
    {"objectp", 1, 1},        {"functionp", 1, 1},       {"floatp", 1, 1},
    {"classp", 1, 1},         {"undefinedp", 1, 1},      {"bufferp", 1, 1},
    {"allocate", 1, 1},       {"allocate_buffer", 1, 1}, {"allocate_mapping", 1, 1},
    {"keys", 1, 1},           {"values", 1, 1},          {"map", 2, 3},
    {"filter", 2, 3},         {"sort_array", 2, 2},      {"unique_array", 2, 2},
    {"unique_mapping", 2, 2}, {"member_array", 2, 3},    {"evaluate", 1, 3},
    {"bind", 2, 2},           {"random", 1, 1},          {"time", 0, 0},
    {"this_object", 0, 0},    {"previous_object", 0, 1}, {"environment", 0, 1},
    {"all_inventory", 0, 1},  {"deep_inventory", 1, 1},  {"move_object", 1, 1},
    {"file_name", 0, 1},      {"function_exists", 1, 2}, {"call_out", 2, 3},
    {"remove_call_out", 0, 1}, {"find_call_out", 1, 1},  {"set_heart_beat", 1, 1},
    {"query_heart_beat", 0, 1}, {"destruct", 1, 1},      {"children", 1, 1},
    {"functions", 1, 2},      {"shadow", 1, 2},          {"query_shadowing", 1, 1},
    {"deep_inherit_list", 1, 1}, {"shallow_inherit_list", 1, 1}, {"origin", 0, 0},
    {"set_living_name", 1, 1}, {"find_living", 1, 1},    {"living", 1, 1},
    {"geteuid", 1, 1},        {"getuid", 1, 1},          {"seteuid", 1, 1},
    {"export_uid", 1, 1},     {"heart_beats", 0, 0},     {"call_out_info", 0, 0},
    {"reload_object", 1, 1},  {"replace_program", 1, 1}, {"function_owner", 1, 1},
    {"get_config", 1, 1},     {"rusage", 0, 0},          {"objects", 0, 1},
    {"find_object", 1, 1},    {"master", 0, 0},          {"clonep", 0, 1},
    {"virtualp", 1, 1},       {"strsrch", 2, 3},         {"explode", 2, 2},
    {"implode", 2, 3},        {"sprintf", 1, 4},         {"replace_string", 3, 3},
    {"upper_case", 1, 1},     {"lower_case", 1, 1},      {"capitalize", 1, 1},
    {"repeat_string", 2, 2},  {"copy", 1, 1},            {"to_int", 1, 1},
    {"to_float", 1, 1},       {"save_variable", 1, 1},   {"restore_variable", 1, 1},
};

// Taking the array by reference keeps its length in the type; a pointer would not compile. The
// result is an int because pick() takes one.
template <typename T, size_t N>
constexpr int count_of(const T (&)[N]) {
    return static_cast<int>(N);
}

// Holds the read position in the input, the text so far and the context that decides which names
// and statements are legal at this point. The grammar methods call each other and append to out.
// One that opens a new context saves the fields it changes and puts them back, because its caller
// goes on writing in the old one.
struct gen_t {
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    std::string out;
    // Offset in out just after the last line break. Only newline() moves it, so text handed to
    // put() must not contain a real line break, or gap() would measure the wrong length.
    size_t line_start = 0;
    int function = 0;       // index of the function being written
    int params = 0;         // a0.. of the function being written
    int locals = 0;         // l0.. in scope
    int expr_depth = 0;
    int stmt_depth = 0;
    int loops = 0;          // loops that break and continue may leave
    // Allows a break where no loop is open; continue still needs a loop.
    bool in_switch = false;
    bool in_functional = false;  // inside (: :): no locals, no parameters
    bool no_string = false;      // the next expression is a functional's body

    // Returns 0 to n - 1 from one byte by remainder: byte 203 with n = 25 gives 3. A choice with
    // one outcome uses no byte. Past the end the answer is 0, so choice 0 of each switch has to
    // lead to something that ends.
    int pick(int n) {
        if (n <= 1 || pos >= size) return 0;
        return data[pos++] % n;
    }
    bool exhausted() const { return pos >= size; }

    void put(const char *text) { out += text; }
    void put(const std::string &text) { out += text; }
    void newline() {
        out += '\n';
        line_start = out.size();
    }
    // A blank, or a line break once the line is long (lines are limited).
    void gap() {
        if (out.size() - line_start > LONG_LINE) newline();
        else out += ' ';
    }

    void leaf();
    void variable(bool class_ok);
    void lvalue();
    void expr();
    void args(int n);
    void call();
    void efun_call();
    void functional();
    void anonymous_function();
    void statement();
    void block();
    void switch_statement();
    void function_body(int num_params);
};

// One pick covers all names in the order parameters, locals, globals, class holders. With 2
// parameters and 3 locals, 0-1 give a0-a1, 2-4 give l0-l2, 5-8 give g0-g3, and 9-10 give k0-k1 if
// class_ok.
void gen_t::variable(bool class_ok) {
    int own = in_functional ? 0 : params + locals;
    int choice = pick(own + NUM_GLOBALS + (class_ok ? 2 : 0));
    // params keeps the enclosing function's count inside (: :), so own being 0 is not enough here:
    // without the second test a low choice would still name a parameter.
    if (choice < params && !in_functional) {
        put("a" + std::to_string(choice));
    } else if (choice < own) {
        put("l" + std::to_string(choice - params));
    } else if (choice < own + NUM_GLOBALS) {
        put("g" + std::to_string(choice - own));
    } else {
        put("k" + std::to_string(choice - own - NUM_GLOBALS));
    }
}

// Writes an operand without calling expr(), which is what ends the recursion. With no bytes left
// it writes 0.
void gen_t::leaf() {
    bool avoid_string = no_string;
    // Cleared before anything is written, so the ban reaches only the first leaf of a functional's
    // body and later ones may be strings again.
    no_string = false;
    switch (pick(9)) {
    case 0: put(integer_literals[pick(count_of(integer_literals))]); return;
    case 1: put(float_literals[pick(count_of(float_literals))]); return;
    case 2:
        // A functional of a string constant is refused.
        if (avoid_string) put(integer_literals[pick(count_of(integer_literals))]);
        else put(string_literals[pick(count_of(string_literals))]);
        return;
    case 3: put("this_object()"); return;
    case 4: put("({ })"); return;
    case 5: put("([ ])"); return;
    case 6:
        if (in_functional) {
            put("$" + std::to_string(1 + pick(3)));
            return;
        }
        // $1 to $3 mean something only inside (: :); elsewhere this choice becomes a variable.
        [[fallthrough]];
    default: variable(true); return;
    }
}

// Writes something that can be assigned to: a class member, an indexed variable, a range or a
// plain variable. Only the plain form may be k0 or k1, since those hold class values and are not
// indexed. expr() does not call this while in_functional is set.
void gen_t::lvalue() {
    switch (pick(6)) {
    case 0:
        put("k" + std::to_string(pick(2)) + "->m" + std::to_string(pick(NUM_MEMBERS)));
        return;
    case 1:
    case 2:
        variable(false);
        put(pick(2) ? "[" : "[<");
        expr();
        put("]");
        return;
    case 3:
        variable(false);
        put("[");
        expr();
        put("..");
        expr();
        put("]");
        return;
    default: variable(true); return;
    }
}

void gen_t::args(int n) {
    for (int i = 0; i < n; i++) {
        if (i) {
            put(",");
            gap();
        }
        expr();
    }
}

// Calls a function directly or looks it up by name at run time. The direct form is kept for
// functions already written above, because the program has no prototypes. In f2, f1 may be called
// directly, but f4 only through call_other or this_object()->.
void gen_t::call() {
    // Mostly the functions before this one, so that endless recursion stays
    // one choice among many.
    int target = function > 0 && pick(4) ? pick(function) : pick(NUM_FUNCTIONS);
    std::string name = "f" + std::to_string(target);
    // The parameter count the target is defined with in generate_lpc(): f5 gets 5 % 3 = 2
    // arguments.
    int n = target % 3;
    if (target < function && !in_functional && pick(3)) {
        put(name + "(");
        args(n);
        put(")");
        return;
    }
    if (pick(2)) {
        put("call_other(this_object(), \"" + name + "\"");
        for (int i = 0; i < n; i++) {
            put(", ");
            expr();
        }
        put(")");
    } else {
        put("this_object()->" + name + "(");
        args(n);
        put(")");
    }
}

void gen_t::efun_call() {
    const efun_t &e = efuns[pick(count_of(efuns))];
    int n = e.min_args + pick(e.max_args - e.min_args + 1);
    put(std::string(e.name) + "(");
    // These two look objects up by file name, which a random expression would seldom produce, so
    // their first argument comes from object_paths.
    bool takes_path = std::string(e.name) == "find_object" || std::string(e.name) == "children";
    if (takes_path && n > 0) {
        put(object_paths[pick(count_of(object_paths))]);
        if (n > 1) put(", ");
        args(n - 1);
    } else {
        args(n);
    }
    put(")");
}

// Writes a function value as a named function, an expression or an anonymous function. A name not
// yet defined at this point goes through call_other instead, so in f0 that holds for all six.
void gen_t::functional() {
    switch (pick(3)) {
    case 0: {
        int target = pick(NUM_FUNCTIONS);
        if (target >= function) {
            put("(: call_other, this_object(), \"f" + std::to_string(target) + "\" :)");
            return;
        }
        put("(: f" + std::to_string(target));
        if (pick(2)) {
            put(", ");
            expr();
        }
        put(" :)");
        return;
    }
    case 1: {
        put("(: ");
        // Saved rather than simply cleared afterwards, because this functional may itself stand
        // inside another one.
        bool saved = in_functional;
        in_functional = true;
        no_string = true;
        expr();
        // A body such as time() has no leaf to clear the flag; left set, it would ban a string
        // from some unrelated later expression.
        no_string = false;
        in_functional = saved;
        put(" :)");
        return;
    }
    default: anonymous_function(); return;
    }
}

// Writes a function with its own parameters and locals, numbered from 0 again, so the outer names,
// loops and switch are hidden until the end. expr_depth is deliberately not reset: it goes on
// counting, so functions nested in expressions still reach the limit.
void gen_t::anonymous_function() {
    int saved_params = params, saved_locals = locals, saved_loops = loops;
    bool saved_switch = in_switch, saved_functional = in_functional;
    params = pick(3);
    locals = 0;
    loops = 0;
    in_switch = false;
    in_functional = false;
    put("function(");
    for (int i = 0; i < params; i++) put(std::string(i ? ", " : "") + "mixed a" + std::to_string(i));
    put(") {");
    newline();
    int saved_depth = stmt_depth;
    // Leaves room for one level: the statement may be an if or a loop, but the statements inside
    // it are plain expressions.
    stmt_depth = MAX_STMT_DEPTH - 1;
    statement();
    stmt_depth = saved_depth;
    put("return ");
    expr();
    put("; }");
    params = saved_params;
    locals = saved_locals;
    loops = saved_loops;
    in_switch = saved_switch;
    in_functional = saved_functional;
}

// Writes one expression. At the depth limit or at the end of the input only a leaf is written, so
// nesting stops and brackets already open are still closed by their callers. Cases must leave by
// break, not return, or expr_depth would stay raised and later expressions would shrink to leaves.
void gen_t::expr() {
    if (expr_depth >= MAX_EXPR_DEPTH || exhausted()) {
        leaf();
        return;
    }
    expr_depth++;
    switch (pick(25)) {
    case 0:
    case 1:
    case 2: leaf(); break;
    case 3:
    case 4:
        // Operators are written with their own parentheses, so precedence cannot regroup the
        // operands, and the colon of ?: cannot be taken for the one after a mapping key.
        put("(");
        expr();
        gap();
        put(binary_ops[pick(count_of(binary_ops))]);
        gap();
        expr();
        put(")");
        break;
    case 5:
        put(pick(3) == 0 ? "(-" : pick(2) ? "(!" : "(~");
        expr();
        put(")");
        break;
    case 6:
        put("(");
        expr();
        put(" ? ");
        expr();
        put(" : ");
        expr();
        put(")");
        break;
    case 7:
        if (in_functional) {
            leaf();
            break;
        }
        put("(");
        lvalue();
        put(" ");
        put(assign_ops[pick(count_of(assign_ops))]);
        gap();
        expr();
        put(")");
        break;
    case 8:
        if (in_functional) {
            leaf();
            break;
        }
        put("(");
        if (pick(2)) {
            put(pick(2) ? "++" : "--");
            lvalue();
        } else {
            lvalue();
            put(pick(2) ? "++" : "--");
        }
        put(")");
        break;
    case 9:
        put("(");
        expr();
        put(")");
        // Indexes or slices the parenthesised value, with positions counted from the start or,
        // after <, from the end.
        switch (pick(5)) {
        case 0: put("["); expr(); put("]"); break;
        case 1: put("[<"); expr(); put("]"); break;
        case 2: put("["); expr(); put(".."); expr(); put("]"); break;
        case 3: put("[<"); expr(); put("..]"); break;
        default: put("["); expr(); put("..<"); expr(); put("]"); break;
        }
        break;
    case 10: {
        put("({ ");
        args(pick(MAX_ELEMENTS + 1));
        put(" })");
        break;
    }
    case 11: {
        put("([ ");
        int n = pick(MAX_ELEMENTS + 1);
        for (int i = 0; i < n; i++) {
            if (i) {
                put(",");
                gap();
            }
            expr();
            put(": ");
            expr();
        }
        put(" ])");
        break;
    }
    case 12:
    case 13: call(); break;
    case 14:
    case 15:
    case 16: efun_call(); break;
    case 17: functional(); break;
    case 18:
        put("evaluate(");
        functional();
        for (int n = pick(3); n > 0; n--) {
            put(", ");
            expr();
        }
        put(")");
        break;
    case 19:
        put("catch(");
        expr();
        put(")");
        break;
    case 22:
        // An argument list expanded from an array.
        if (pick(2)) {
            // f0 has no earlier function, so there the call names f0 itself.
            put("f" + std::to_string(function > 0 ? pick(function) : 0) + "(");
        } else {
            put(pick(2) ? "call_other(this_object(), \"f" + std::to_string(pick(NUM_FUNCTIONS)) + "\", "
                        : "evaluate((: $1 :), ");
        }
        expr();
        // Closes whichever of the three call openings was written above, so each of them must
        // leave exactly one parenthesis open.
        put("...)");
        break;
    case 23:
        if (in_functional) {
            leaf();
            break;
        }
        put("sscanf(");
        expr();
        // Both formats store two values, as %*s reads without storing, so two lvalues follow in
        // either case.
        put(pick(2) ? ", \"%d %s\", " : ", \"%s,%d%*s\", ");
        lvalue();
        put(", ");
        lvalue();
        put(")");
        break;
    case 24:
        if (pick(2)) {
            put("efun::sizeof(");
            expr();
            put(")");
        } else {
            // query_value is not defined in the generated text; it has to come from the inherited
            // /data/plain, which the plain:: prefix names.
            put(in_functional ? "query_value()" : pick(2) ? "::query_value()" : "plain::query_value()");
        }
        break;
    case 20:
        if (pick(2)) {
            put("new(class c0");
            // Members are set in order from m0: a count of 2 writes m0 and m1 and leaves m2 out.
            for (int n = pick(NUM_MEMBERS + 1), m = 0; m < n; m++) {
                put(", m" + std::to_string(m) + ": ");
                expr();
            }
            put(")");
        } else {
            put("k" + std::to_string(pick(2)) + "->m" + std::to_string(pick(NUM_MEMBERS)));
        }
        break;
    // Only choice 21 arrives here. $( ) is evaluated outside the functional, so parameters and
    // locals may be named within it. The flag can be set back to true without saving it, as this
    // point is reached only when it was true.
    default:
        if (!in_functional) {
            leaf();
            break;
        }
        put("$(");
        in_functional = false;
        expr();
        in_functional = true;
        put(")");
        break;
    }
    expr_depth--;
}

// Writes a braced block, at times with one to three new locals. They are numbered on from those in
// scope, so with l0 and l1 present the next are l2 and l3, and an inner block never reuses an
// outer name.
void gen_t::block() {
    put("{");
    newline();
    int declared = 0;
    if (locals < MAX_LOCALS && pick(2)) {
        declared = 1 + pick(3);
        // With 29 locals in scope and 3 wanted, only 1 is declared.
        if (locals + declared > MAX_LOCALS) declared = MAX_LOCALS - locals;
        put("mixed ");
        for (int i = 0; i < declared; i++) {
            if (i) put(", ");
            put("l" + std::to_string(locals + i));
            if (pick(2)) {
                put(" = ");
                expr();
            }
        }
        put(";");
        newline();
        // Counted only after the whole declaration, so an initial value cannot name a local that
        // is still being declared.
        locals += declared;
    }
    for (int n = 1 + pick(MAX_BLOCK_STATEMENTS); n > 0; n--) statement();
    // Ends the scope: the numbers become free for the next block.
    locals -= declared;
    put("}");
    newline();
}

void gen_t::switch_statement() {
    put("switch (");
    expr();
    put(") {");
    newline();
    // Decided once for the whole switch, so string and integer labels are not mixed.
    bool strings = pick(2);
    bool saved = in_switch;
    in_switch = true;
    int cases = 1 + pick(MAX_CASES);
    // The value cases, one past the last index, means no default: with 3 cases, 0 to 2 place it
    // before that case and 3 leaves it out.
    int with_default = pick(cases + 1);
    for (int i = 0; i < cases; i++) {
        if (i == with_default) {
            put("default:");
            newline();
        }
        if (strings) {
            put("case \"s" + std::to_string(i) + "\":");
        } else if (pick(3) == 0) {
            // Labels lie 10 apart and a range spans 5, so none overlap or repeat: i = 2 gives 0..5
            // and i = 3 starts at 10.
            put("case " + std::to_string(i * 10 - 20) + ".." + std::to_string(i * 10 - 15) + ":");
        } else {
            put("case " + std::to_string(i * 10 - 20) + ":");
        }
        newline();
        statement();
        // Without the break, control falls through into the next case.
        if (pick(2)) {
            put("break;");
            newline();
        }
    }
    in_switch = saved;
    put("}");
    newline();
}

// Writes one statement, nested ones included. At the depth limit or the end of the input it is a
// plain expression, and so are choices that do not fit the context, through the plain label. As in
// expr(), cases must break so that stmt_depth is lowered again.
void gen_t::statement() {
    if (stmt_depth >= MAX_STMT_DEPTH || exhausted()) {
        expr();
        put(";");
        newline();
        return;
    }
    stmt_depth++;
    switch (pick(16)) {
    case 4:
        put("if (");
        expr();
        put(") ");
        statement();
        if (pick(2)) {
            put("else ");
            statement();
        }
        break;
    case 5:
        put("while (");
        expr();
        put(") ");
        // Raised for the body only, which is where break and continue belong to this loop.
        loops++;
        statement();
        loops--;
        break;
    case 6:
        // The loop variable is a local already declared; with none in scope there is nothing to
        // name.
        if (!locals) goto plain;
        put("for (l" + std::to_string(pick(locals)) + " = ");
        expr();
        put("; ");
        expr();
        put("; ");
        lvalue();
        put("++) ");
        loops++;
        statement();
        loops--;
        break;
    case 7:
        if (!locals) goto plain;
        put("foreach (l" + std::to_string(pick(locals)));
        // The second variable receives the values when a mapping is walked; it may turn out to be
        // the same local as the first.
        if (locals > 1 && pick(2)) put(", l" + std::to_string(pick(locals)));
        put(" in ");
        expr();
        put(") ");
        loops++;
        statement();
        loops--;
        break;
    case 8: switch_statement(); break;
    case 9:
        put("return ");
        expr();
        put(";");
        newline();
        break;
    case 10:
    case 11: block(); break;
    case 12: {
        int saved_loops = loops;
        bool saved_switch = in_switch;
        // break and continue may not jump out of a catch block, so the loops and switch around it
        // are hidden while it is written. Loops opened inside count afresh.
        loops = 0;
        in_switch = false;
        put("g" + std::to_string(pick(NUM_GLOBALS)) + " = catch ");
        block();
        put(";");
        newline();
        loops = saved_loops;
        in_switch = saved_switch;
        break;
    }
    case 13:
        // Tested before in_switch because continue is legal only in a loop; a switch inside a loop
        // may use both words.
        if (loops) {
            put(pick(2) ? "break;" : "continue;");
            newline();
            break;
        }
        if (in_switch) {
            put("break;");
            newline();
            break;
        }
        goto plain;
    case 14:
        put("do ");
        loops++;
        statement();
        loops--;
        put(" while (");
        expr();
        put(");");
        newline();
        break;
    default:
    plain:
        expr();
        put(";");
        newline();
        break;
    }
    stmt_depth--;
}

// Starts a top-level function with a clean context. The two depth counters need no reset, since
// each method lowers them as often as it raises them.
void gen_t::function_body(int num_params) {
    params = num_params;
    locals = 0;
    loops = 0;
    in_switch = false;
    block();
}

}  // namespace

// Writes a fixed opening, then f0 to f5 in order, then create. The order matters because direct
// calls rely on earlier definitions. With no input each body is just the statement 0; in braces.
std::string generate_lpc(const uint8_t *data, size_t size) {
    gen_t g;
    g.data = data;
    g.size = size;
    g.put("#pragma no_strict_types");
    g.newline();
    g.put("inherit \"/data/plain\";");
    g.newline();
    g.put("class c0 { mixed m0, m1, m2; }");
    g.newline();
    // An array, a mapping, a string and an integer, so that indexing and arithmetic on globals
    // meet different types from the start.
    g.put("mixed g0 = ({ 1, 2, 3 }), g1 = ([ 1: 2, \"a\": ({ }) ]), g2 = \"abc\", g3 = 5;");
    g.newline();
    g.put("class c0 k0 = new(class c0), k1 = new(class c0, m0: ({ 1 }), m1: ([ ]), m2: \"x\");");
    g.newline();
    for (int f = 0; f < NUM_FUNCTIONS; f++) {
        g.function = f;
        int n = f % 3;
        g.put("f" + std::to_string(f) + "(");
        for (int i = 0; i < n; i++) g.put(std::string(i ? ", " : "") + "a" + std::to_string(i));
        g.put(") ");
        g.function_body(n);
    }
    // One past the last function, so create may call all six directly.
    g.function = NUM_FUNCTIONS;
    g.put("create() ");
    g.function_body(0);
    return g.out;
}
