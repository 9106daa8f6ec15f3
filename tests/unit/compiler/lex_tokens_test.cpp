// Tokens of the lexer: literal forms, operators, text and array blocks,
// function-pointer openings and $N, comments, line accounting and the
// error context.
#include "lex_fixture.h"

namespace {

// The expected side is the text dump() makes of the tokens: N is a number, R a real, S a quoted
// string with its escapes resolved, I: an unknown name, D: a known one, T a type, M a modifier. An
// assignment or comparison shows its instruction in brackets, and a function-pointer opening can
// show index/kind.
struct dump_case_t {
    const char *source;
    const char *tokens;
};

// Integers wrap at 32 signed bits without an error: 2147483648 becomes -2147483648, and
// 4294967297, which is 2^32 + 1, becomes 1. A dot directly followed by another is left for the
// range operator, so 1..5 holds no real while "2." is one. A leading 0 does not make a number
// octal, though \101 in a character constant is octal 65.
TEST_F(LexTest, NumberRealAndCharacterLiterals) {
    const dump_case_t cases[] = {
        {"010", "N10"},
        {"0x1F 0XfF", "N31 N255"},
        {"1..5", "N1 .. N5"},
        {"1...5", "N1 ... N5"},
        {"1.5", "R1.5"},
        {"2.", "R2"},
        {"2147483648", "N-2147483648"},
        {"4294967297", "N1"},
        {"0x", "N0 I:x"},
        {"'a' '\\n' '\\'' '\\101' '\\x41' '\\e'", "N97 N10 N39 N65 N65 N27"},
        {"\"a\\tb\\\"c\\\\\"", "S\"a\tb\"c\\\""},
        {"\"\\a\\b\\r\\101\\x42\"", "S\"\a\b\rAB\""},
    };
    for (const dump_case_t &c : cases) EXPECT_EQ(dump(c.source), c.tokens) << c.source;
    EXPECT_TRUE(lex_errors.empty());
}

// The number shrinks back to the 1, so the first dot becomes an illegal character and scanning
// resumes behind it with 5.3.
TEST_F(LexTest, ASecondDotEndsTheNumberBeforeTheFirst) {
    EXPECT_EQ(dump("1.5.3"), "N1 R5.3");
    EXPECT_EQ(error_text(), "Illegal character (hex 2e) '.';");
}

// Scanning goes on after the bad character, so a, b and c still arrive and each report carries the
// line its character stands on.
TEST_F(LexTest, AnIllegalCharacterIsReportedAndSkipped) {
    EXPECT_EQ(dump("a ` b\n.c"), "I:a I:b I:c");
    ASSERT_EQ(lex_errors.size(), 2u);
    EXPECT_EQ(lex_errors[0].message, "Illegal character (hex 60) '`'");
    EXPECT_EQ(lex_errors[0].line, 1);
    EXPECT_EQ(lex_errors[1].message, "Illegal character (hex 2e) '.'");
    EXPECT_EQ(lex_errors[1].line, 2);
}

// The assignment operators share one token and differ in the instruction, and so do the four
// ordering comparisons; == and != are tokens of their own.
TEST_F(LexTest, OperatorsAndTheirInstructions) {
    EXPECT_EQ(dump("= += -= *= /= %= &= |= ^= <<= >>="),
              "=[assign] =[+=] =[-=] =[*=] =[/=] =[%=] =[&=] =[|=] =[^=] =[<<=] =[>>=]");
    EXPECT_EQ(dump("< <= > >= == != << >>"), "cmp[<] cmp[<=] cmp[>] cmp[>=] == != << >>");
    EXPECT_EQ(dump("++ -- && || ! -> :: : ({ ([ ( ) , ; ? [ ] { } ~ + - * / % & | ^ $"),
              "++ -- && || ! -> :: : ({ ([ ( ) , ; ? [ ] { } ~ + - * / % & | ^ $");
    // The < that counts from the end of a range is the same token as the comparison, so the
    // grammar has to tell the two apart.
    EXPECT_EQ(dump("a[<1..<2]"), "I:a [ cmp[<] N1 .. cmp[<] N2 ]");
}

TEST_F(LexTest, ReservedWordsNamesAndIdentifiers) {
    EXPECT_EQ(dump("int static if sizeof foo_1"),
              "T" + std::to_string(CT_INT) + " M" + std::to_string(MOD_STATIC) + " if D:sizeof I:foo_1");
    EXPECT_TRUE(lex_errors.empty());
}

// The b after asm is never delivered, and asm itself yields no token.
TEST_F(LexTest, AsmEndsTheInput) { EXPECT_EQ(dump("a asm b"), "I:a"); }

TEST_F(LexTest, StringLiteralLimitIs1022Characters) {
    // Continued with backslash-newline so that no line exceeds its limit.
    auto literal = [](size_t n) { return "\"" + std::string(600, 'x') + "\\\n" + std::string(n - 600, 'x') + "\""; };
    // The value is 600 + 422 characters. The backslash-newline between the two parts adds nothing,
    // so this is exactly the longest literal accepted.
    begin("test.c", literal(1022));
    ASSERT_EQ(yylex(), L_STRING);
    EXPECT_EQ(strlen(yylval.string), 1022u);
    EXPECT_EQ(yylex(), LEX_EOF);
    finish();
    EXPECT_TRUE(lex_errors.empty());

    // One character more is fatal: neither a cut string nor the word after it is delivered.
    EXPECT_EQ(dump(literal(1023) + " after"), "");
    EXPECT_EQ(error_text(), "String too long;");
}

// A bare newline inside a literal stays in the value, while backslash-newline vanishes from it.
// Without a closing quote no string token is delivered at all.
TEST_F(LexTest, StringLiteralForms) {
    EXPECT_EQ(dump("\"a\nb\" c"), "S\"a\nb\" I:c");
    EXPECT_EQ(dump("\"a\\\nb\""), "S\"ab\"");
    EXPECT_EQ(dump("\"abc"), "");
    EXPECT_EQ(error_text(), "End of file in string;");
}

// These are warnings, so a string still comes out. An unknown escape keeps its letter, and a code
// above 255 (\x141 is 321, \777 is 511) is replaced by the letter x.
TEST_F(LexTest, EscapeWarnings) {
    const struct {
        const char *source;
        const char *value;
        const char *warning;
    } cases[] = {
        {"\"\\q\"", "S\"q\"", "Unknown \\ escape."},
        {"\"\\xZ\"", "S\"xZ\"", "\\x must be followed by a valid hex value; interpreting as 'x' instead."},
        {"\"\\x141\"", "S\"x\"", "Illegal character constant."},
        {"\"\\777\"", "S\"x\"", "Illegal character constant."},
    };
    for (const auto &c : cases) {
        // Cleared for each case so that the count of one below belongs to this source alone.
        lex_warnings.clear();
        EXPECT_EQ(dump(c.source), c.value) << c.source;
        ASSERT_EQ(lex_warnings.size(), 1u) << c.source;
        EXPECT_EQ(lex_warnings[0].message, c.warning);
    }
}

// Only the quote and one character are consumed in 'ab, so b follows as a name. The three dumps
// add to one error list, hence three reports at the end.
TEST_F(LexTest, BadCharacterConstantsGiveZero) {
    EXPECT_EQ(dump("'ab"), "N0 I:b");
    EXPECT_EQ(dump("''"), "N0");
    EXPECT_EQ(dump("'"), "N0");
    EXPECT_EQ(error_text(), "Illegal character constant;Illegal character constant;Illegal character constant;");
}

// The terminator must start its line and end as a word: ENDING and an indented END are plain text.
// Quotes and backslashes are taken literally. Each line of a text block keeps its newline, the
// last one too, whereas an array block gives one string per line without newlines, each followed
// by a comma.
TEST_F(LexTest, TextBlocks) {
    const dump_case_t cases[] = {
        {"s = @END\nline one\n\"q\" \\ b\nEND;", "I:s =[assign] S\"line one\n\"q\" \\ b\n\" ;"},
        {"@END first\nsecond\nEND x", "S\"first\nsecond\n\" I:x"},
        {"@END\nENDING\n END\nEND", "S\"ENDING\n END\n\""},
        {"@@END\na\nb\"c\nEND;", "({ S\"a\" , S\"b\"c\" , } ) ;"},
        {"@@X\nX", "({ } )"},
    };
    for (const dump_case_t &c : cases) EXPECT_EQ(dump(c.source), c.tokens) << c.source;
    EXPECT_TRUE(lex_errors.empty());
}

// 30 lines of 101 characters, newline included, make 3030, well over the 1022 of a quoted literal.
// 100 such lines make 10100 and pass the block's own limit.
TEST_F(LexTest, TextBlockIsNotBoundByTheLiteralLimit) {
    std::string line(100, 'y');
    std::string src = "@END\n";
    for (int i = 0; i < 30; i++) src += line + "\n";
    begin("test.c", src + "END");
    ASSERT_EQ(yylex(), L_STRING);
    EXPECT_EQ(strlen(yylval.string), 30u * 101);
    finish();
    EXPECT_TRUE(lex_errors.empty());

    src = "@END\n";
    for (int i = 0; i < 100; i++) src += line + "\n";
    // The oversized block is still read to its terminator and yields an empty string, so x is
    // scanned as usual.
    EXPECT_EQ(dump(src + "END x"), "S\"\" I:x");
    EXPECT_EQ(error_text(), "Text block exceeded maximum length;");
}

TEST_F(LexTest, BlockErrors) {
    const struct {
        const char *source;
        const char *error;
    } cases[] = {
        {"@ x", "Illegal terminator;"},
        {"@END\nabc\n", "End of file in text block;"},
        {"@@END\nabc", "End of file in array block;"},
    };
    for (const auto &c : cases) {
        lex_errors.clear();
        // The tokens are ignored here, since only the report matters.
        dump(c.source);
        EXPECT_EQ(error_text(), c.error) << c.source;
    }
}

TEST_F(LexTest, BlockLinesAreCounted) {
    begin("test.c", "@END\na\nb\nEND x");
    ASSERT_EQ(yylex(), L_STRING);
    ASSERT_EQ(yylex(), L_IDENTIFIER);
    EXPECT_EQ(current_line, 4);
    finish();
}

// A name directly after the opening is folded into it as index/kind, the kinds being 7 for a
// local, 6 for a global, 2 for a function and 3 for an efun. A comma after the name leaves a
// variable as a separate D: token, but a function keeps the folded form because arguments may
// follow. $N is delivered counted from 0, so $1 becomes $0.
TEST_F(LexTest, FunctionPointerOpenings) {
    ident_hash_elem_t *local = find_or_add_ident("loc");
    local->local_index = 3;
    local->value++;
    ident_hash_elem_t *global = find_or_add_ident("glob");
    global->global_index = 5;
    global->value++;
    ident_hash_elem_t *fun = find_or_add_ident("fun");
    fun->function_index = 7;
    fun->value++;
    // Looked up at run time, since the number comes from the efun table and not from this test.
    int efun = lookup_ident("sizeof")->efun_index;
    const dump_case_t cases[] = {
        {"(: loc :)", "(:3/7 : )"},
        {"(: loc, 1 :)", "(: D:loc , N1 : )"},
        {"(: glob :)", "(:5/6 : )"},
        {"(:fun, 1:)", "(:7/2 , N1 : )"},
        {"(: unknown :)", "(: I:unknown : )"},
        {"(: int x :)", "(: T4 I:x : )"},
        {"(: $1 + $2 :)", "(: $0 + $1 : )"},
        {"(::f:)", "( :: I:f : )"},
        {"(: :f:)", "( :: I:f : )"},
    };
    for (const dump_case_t &c : cases) EXPECT_EQ(dump(c.source), c.tokens) << c.source;
    EXPECT_EQ(dump("(: sizeof :)"), "(:" + std::to_string(efun) + "/3 : )");
    EXPECT_TRUE(lex_errors.empty());
}

// The lexer has to look past blanks, newlines and comments after a parenthesis before it can
// choose the token. What it skips must still count as lines, and what turns out not to be an
// opening must be scanned as if nothing had been looked at.
TEST_F(LexTest, OpeningsWithBlanksInsideThePair) {
    ident_hash_elem_t *fun = find_or_add_ident("fun");
    fun->function_index = 7;
    fun->value++;
    const dump_case_t cases[] = {
        {"( { 1 } )", "({ N1 } )"},
        {"(\t{ 1 }\t)", "({ N1 } )"},
        {"(\n{ 1 }\n)", "({ N1 } )"},
        {"( [ 1 : 2 ] )", "([ N1 : N2 ] )"},
        {"(\t[ 1 : 2 ]\t)", "([ N1 : N2 ] )"},
        {"(\n[ 1 : 2 ]\n)", "([ N1 : N2 ] )"},
        {"( :fun: )", "(:7/2 : )"},
        {"(\t: fun :\t)", "(:7/2 : )"},
        {"(\n:fun:\n)", "(:7/2 : )"},
        {"( : 1 + 2 : )", "(: N1 + N2 : )"},
        {"( /* c */ { 1 })", "({ N1 } )"},
        {"( // c\n[ 1 : 2 ])", "([ N1 : N2 ] )"},
        {"( \n \t\n {})", "({ } )"},
        // Not openings: a parenthesised inherited call, a parenthesis
        // before other tokens, and a directive line between.
        {"( ::f() )", "( :: I:f ( ) )"},
        {"(\n::f())", "( :: I:f ( ) )"},
        {"(x ? a : b)", "( I:x ? I:a : I:b )"},
        {"(x ?( :fun: ): b)", "( I:x ? (:7/2 : ) : I:b )"},
        {"(x ? a :( b ))", "( I:x ? I:a : ( I:b ) )"},
        {"( x )", "( I:x )"},
        {"(\n#define ONE 1\n{ ONE })", "( { N1 } )"},
        {"(\n #x", "( I:x"},
    };
    for (const dump_case_t &c : cases) EXPECT_EQ(dump(c.source), c.tokens) << c.source;
    // The list is not cleared inside the loop, so this also shows that no other case reported
    // anything.
    EXPECT_EQ(error_text(), "Illegal character (hex 23) '#';") << "a '#' after blanks is no directive";

    lex_errors.clear();
    // The parenthesis is delivered before the open comment is reported, so the lookahead does not
    // swallow it.
    EXPECT_EQ(dump("( /* never closed\n{"), "(");
    EXPECT_EQ(error_text(), "End of file in a comment;") << "as without the opening";

    begin("test.c", "(\n\n{ x })\ny");
    ASSERT_EQ(yylex(), L_ARRAY_OPEN);
    EXPECT_EQ(current_line, 3) << "the newlines inside the pair are counted";
    EXPECT_EQ(next_tokens(-1), "I:x } ) I:y");
    EXPECT_EQ(current_line, 4);
    finish();
}

TEST_F(LexTest, AMacroAfterAnOpeningIsExpandedFirst) {
    ident_hash_elem_t *fun = find_or_add_ident("target");
    fun->function_index = 2;
    fun->value++;
    // F is replaced by target before the name is looked up, so the opening gets the function's
    // index 2. With X defined as itself the expansion hits its limit, and not even the opening is
    // delivered.
    EXPECT_EQ(dump("#define F target\n(: F :)"), "(:2/2 : )");
    EXPECT_EQ(dump("#define X X\n(: X :)"), "");
    EXPECT_EQ(error_text(), "Too many macro expansions;");
}

TEST_F(LexTest, ParametersRememberTheHighestNumber) {
    begin("test.c", "(: $3 + $1 :)");
    // Stopping after four tokens leaves the pointer open, so its context can still be examined. It
    // keeps 3 although $1 comes later.
    EXPECT_EQ(next_tokens(4), "(: $2 + $0");
    ASSERT_NE(current_function_context, nullptr);
    EXPECT_EQ(current_function_context->num_parameters, 3);
    // The test closes the context by hand because no parser runs here to do it.
    pop_function_context();
    EXPECT_EQ(current_function_context, nullptr);
    finish();
}

TEST_F(LexTest, ParameterErrors) {
    const struct {
        const char *source;
        // How many contexts are pushed before scanning, and the kind given to each. $256 is the
        // highest number accepted, so its expected report is empty.
        int contexts;
        int kind;
        const char *error;
    } cases[] = {
        {"$1", 0, 0, "$var illegal outside of function pointer.;"},
        {"$1", 1, FUNCTION_CONTEXT_ANONYMOUS, "$var illegal inside anonymous function pointer.;"},
        {"$0", 1, 0, "In function parameter $num, num must be >= 1.;"},
        {"$256", 1, 0, ""},
        {"$257", 1, 0, "only 256 parameters allowed.;"},
    };
    for (const auto &c : cases) {
        lex_errors.clear();
        begin("test.c", c.source);
        // Pushed after begin() and before yylex(), because $N is checked against the current
        // context at the moment it is scanned. A rejected number is still delivered as a parameter
        // token.
        for (int i = 0; i < c.contexts; i++) push_function_context(c.kind);
        EXPECT_EQ(yylex(), L_PARAMETER) << c.source;
        finish();
        EXPECT_EQ(error_text(), c.error) << c.source;
    }
}

// None of the openings is closed, so the depth equals their number: ten pass and the eleventh is
// reported.
TEST_F(LexTest, TenFunctionPointersMayNest) {
    std::string ten;
    for (int i = 0; i < 10; i++) ten += "(: ";
    dump(ten);
    EXPECT_TRUE(lex_errors.empty());
    dump(ten + "(: ");
    EXPECT_EQ(error_text(), "Function pointers nested too deep.;");
}

TEST_F(LexTest, Comments) {
    EXPECT_EQ(dump("a // b\nc /* d\n e */ f"), "I:a I:c I:f");
    // Comments do not nest: the first closing mark ends the comment, and the inner opening only
    // earns a warning.
    EXPECT_EQ(dump("/* a /* b */ x"), "I:x");
    ASSERT_EQ(lex_warnings.size(), 1u);
    EXPECT_EQ(lex_warnings[0].message, "/* found in comment.");
    EXPECT_EQ(dump("x /* never closed\n"), "I:x");
    EXPECT_EQ(error_text(), "End of file in a comment;");
}

TEST_F(LexTest, TokensCarryTheirLines) {
    begin("test.c", "a\n\nb /*\n*/ c\n\"x\ny\" d\r\ne");
    std::vector<int> lines;
    while (yylex() != LEX_EOF) lines.push_back(current_line);
    EXPECT_EQ(lines, (std::vector<int>{1, 3, 4, 6, 6, 7}));
    EXPECT_EQ(total_lines, 7);
    finish();
    ASSERT_EQ(lex_file_runs.size(), 1u);
    EXPECT_EQ(lex_file_runs[0].lines, 7);
    EXPECT_EQ(lex_file_runs[0].file_id, MAIN_FILE_ID);
}

TEST_F(LexTest, AnOverlongLineStopsTheFile) {
    EXPECT_EQ(dump("a\n" + std::string(1025, 'b') + "\nc"), "I:a");
    EXPECT_EQ(error_text(), "Line too long.;");
    ASSERT_EQ(lex_errors.size(), 1u);
    EXPECT_EQ(lex_errors[0].line, 2);
    lex_errors.clear();
    std::string full;
    // 512 times two characters is 1024, the longest line accepted, not counting its newline.
    for (int i = 0; i < 512; i++) full += "x ";
    dump("a\n" + full + "\nc");
    EXPECT_TRUE(lex_errors.empty());
}

TEST_F(LexTest, ErrorContext) {
    char buf[128];
    std::string src = "foo bar baz quux quux quux\nnext";
    begin("test.c", src);
    yylex();
    show_error_context(buf, sizeof buf, false);
    // After foo the context is the next 20 characters, beginning with the blank behind the word,
    // so two blanks follow "before".
    EXPECT_EQ(std::string(buf), " before " + src.substr(3, 20) + "\n");
    yylex();
    yylex();
    yylex();
    yylex();
    yylex();
    show_error_context(buf, sizeof buf, false);
    // Six names have been read by now, which uses up the first line. The context does not run on
    // into the second.
    EXPECT_STREQ(buf, " before the end of line\n");
    yylex();
    // The last argument chooses "around" instead of "before".
    show_error_context(buf, sizeof buf, true);
    EXPECT_STREQ(buf, " around the end of file\n");
    finish();
}

TEST_F(LexTest, AfterAFatalErrorOnlyEndOfInputFollows) {
    begin("test.c", "\"unterminated");
    EXPECT_EQ(yylex(), LEX_EOF);
    // Calling again after the failure gives the end once more and adds no second report.
    EXPECT_EQ(yylex(), LEX_EOF);
    finish();
    EXPECT_EQ(error_text(), "End of file in string;");
}

}  // namespace
