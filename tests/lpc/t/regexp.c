// Regular expressions through regexp() and reg_assoc(): matching rules,
// the compile errors with their texts, word boundaries, classes, escapes,
// high-bit bytes, the array form with its flags, and deep or explosive
// searches that must end with a result or an error.
inherit TEST_INHERIT;

// ({ pattern, subject, 1 when it matches somewhere })
private void check_matches(mixed *cases, string what) {
    // The rows hold the pattern first, but regexp() takes the subject first.
    foreach (mixed *c in cases)
        expect_eq(regexp(c[1], c[0]), c[2], what + ": " + c[0] + " on " + c[1]);
}

void test_matching_basics() {
    // Patterns aren't anchored unless they say so, which is why many rows carry "^" and "$".
    // "x(a|b)?y" fails on "xaby" because "?" allows one pass of the group at most. The LPC text
    // "\\n" reaches the matcher as a backslash and an n, and stands for a plain n, not a newline.
    check_matches(({
        ({ "a|b|c", "a", 1 }), ({ "a|b|c", "b", 1 }), ({ "a|b|c", "c", 1 }), ({ "a|b|c", "d", 0 }),
        ({ "ab*c", "ac", 1 }), ({ "ab*c", "abbbc", 1 }), ({ "ab*c", "abd", 0 }),
        ({ "ab+c", "ac", 0 }), ({ "ab+c", "abbc", 1 }), ({ "colou?r", "color", 1 }), ({ "colou?r", "colour", 1 }),
        ({ "^abc", "xabc", 0 }), ({ "^abc", "abcx", 1 }), ({ "abc$", "abcx", 0 }), ({ "abc$", "xabc", 1 }),
        ({ "a.c", "abc", 1 }), ({ "a.c", "ac", 0 }), ({ "(ab)+c", "ababc", 1 }), ({ "(ab)+c", "ac", 0 }),
        ({ "(ab|cd)*e", "abcdabe", 1 }), ({ "x(a|b)?y", "xy", 1 }), ({ "x(a|b)?y", "xaby", 0 }),
        // A quantifier after a run of letters takes only the last one.
        ({ "^abc*$", "ab", 1 }), ({ "^abc*$", "abcabc", 0 }), ({ "^abc+$", "abccc", 1 }),
        // "^" is the start of the text wherever it stands.
        ({ "(^|,)b", "b", 1 }), ({ "(^|,)b", "a,b", 1 }), ({ "(^|,)b", "ab", 0 }),
        ({ "a^b", "a^b", 0 }), ({ "x|^y", "zy", 0 }),
        // Escaped operators are plain characters.
        ({ "a\\.c", "a.c", 1 }), ({ "a\\.c", "abc", 0 }), ({ "a\\*", "a*", 1 }), ({ "\\(x\\)", "(x)", 1 }),
        ({ "a\\|b", "a|b", 1 }), ({ "a\\|b", "a", 0 }), ({ "\\[a\\]", "[a]", 1 }), ({ "\\^a", "b^a", 1 }),
        ({ "\\n", "n", 1 }), ({ "", "anything", 1 }), ({ "x*", "", 1 }), ({ "$", "", 1 }),
    }), "basics");
}

void test_regexp_on_arrays() {
    // Strings sit at positions 1, 2 and 4; the number, the array and the 0 must stay out of the
    // result, even when the match is inverted.
    mixed *v = ({ "ab", "cd", 5, "ca", ({ "a" }), 0 });
    // Declared mixed so the wrong type gets past the compiler and is refused by regexp() at run
    // time.
    mixed flag = "x";
    expect_eq(regexp(({ "ab", "cd", 5 }), "a", 1), ({ "ab", 1 }));
    expect_eq(regexp(v, "a"), ({ "ab", "ca" }), "non-strings never match");
    expect_eq(regexp(v, "a", 2), ({ "cd" }), "inverted: only strings are taken");
    // The flag is a set of bits: 1 adds the position after each string, 2 inverts the match, 3
    // does both.
    expect_eq(regexp(v, "a", 3), ({ "cd", 2 }), "inverted with indexes");
    expect_eq(regexp(v, "a", 1), ({ "ab", 1, "ca", 4 }), "1-based indexes");
    expect_eq(regexp(v, "z"), ({ }), "nothing taken");
    // "(" would be a compile error, but with nothing to match the pattern isn't even compiled.
    expect_eq(regexp(({ }), "("), ({ }), "an empty array is not matched at all");
    expect_eq(catch(regexp(({ "a" }), "a[")), "*unmatched []\n");
    expect_eq(catch(regexp("a", "a", 1)), "*3rd argument illegal for regexp(string, string)\n");
    expect_eq(catch(regexp(({ "a" }), "a", flag)), "*Bad argument 3 to regexp()\nExpected: int Got: \"x\".\n");
}

void test_compile_errors() {
    string ten_groups = "", nine_groups = "";
    // Each pass wraps the previous text and adds an "a": "(a)", then "((a)a)". Ten passes make ten
    // groups, one too many; nine passes make nine groups that together match nine letters, as used
    // below.
    for (int i = 0; i < 10; i++) ten_groups = "(" + ten_groups + "a)";
    for (int i = 0; i < 9; i++) nine_groups = "(" + nine_groups + "a)";
    // The texts lack the leading "*" that a caught error carries; it is added in the comparison.
    // The title is cut to 21 characters because one pattern is 40,000 long. Operands such as
    // "(a|)" or "(^)" are refused under "*" or "+" because a pass could match nothing and the loop
    // would not advance.
    foreach (mixed *c in ({
        ({ "(", "unmatched ()\n" }), ({ "a)", "unmatched ()\n" }), ({ "(a|b", "unmatched ()\n" }),
        ({ "*", "* follows nothing\n" }), ({ "+a", "+ follows nothing\n" }), ({ "?", "? follows nothing\n" }),
        ({ "a|*b", "* follows nothing\n" }), ({ "(*a)", "* follows nothing\n" }),
        ({ "x**", "nested *?+\n" }), ({ "x+?", "nested *?+\n" }),
        ({ "(a*)*", "*+ operand could be empty\n" }), ({ "(a|)+", "*+ operand could be empty\n" }),
        ({ "(^)*", "*+ operand could be empty\n" }), ({ "(\\<)+", "*+ operand could be empty\n" }),
        ({ "[a", "unmatched []\n" }), ({ "[]", "unmatched []\n" }), ({ "[z-a]", "invalid [] range\n" }),
        ({ "a]", "unexpected ]\n" }), ({ ten_groups, "too many ()\n" }),
        ({ "a\\", "Regular expression cannot end with '\\'.  Use \"\\\\\".\n" }),
        ({ "a\\{2\\}", "sorry, unimplemented operator\n" }), ({ "\\}", "sorry, unimplemented operator\n" }),
        ({ repeat_string("a", 40000), "regexp too big\n" }),
    }))
        expect_eq(catch(regexp("a", c[0])), "*" + c[1], c[0][0..20]);
    expect_eq(regexp(repeat_string("a", 9), nine_groups), 1, "nine groups are allowed");
    expect_eq(regexp("(a*)*b", "\\(a\\*\\)\\*"), 1, "escaped, the same text is literal");
    // The pattern is an optional x followed by a literal question mark, so the second "?" isn't a
    // nested operator.
    expect_eq(regexp("x?", "x?\\?"), 1, "an escaped quantifier is no operator to nest");
    // Together with the 40,000 letters refused above, this brackets the size limit.
    expect_eq(regexp(repeat_string("a", 30000), repeat_string("a", 30000)), 1, "a long literal compiles");
}

void test_word_boundaries() {
    // Digits and the underscore count as word characters, so "the9" and "the_x" hold no word
    // "the", while brackets, blanks and "-" end one.
    check_matches(({
        ({ "\\<the\\>", "the cat", 1 }), ({ "\\<the\\>", "see the cat", 1 }), ({ "\\<the\\>", "see the", 1 }),
        ({ "\\<the\\>", "(the)", 1 }), ({ "\\<the\\>", "other", 0 }), ({ "\\<the\\>", "then", 0 }),
        ({ "\\<the\\>", "bathe", 0 }), ({ "\\<the\\>", "the_x", 0 }), ({ "\\<the\\>", "the9", 0 }),
        ({ "\\<9", "a9", 0 }), ({ "\\<9", "a 9", 1 }), ({ "a\\>", "ab", 0 }), ({ "a\\>", "a-b", 1 }),
    }), "words");
    expect_eq(regexp(({ "the cat", "other", "bathe", "the", "then" }), "\\<the\\>"), ({ "the cat", "the" }));
    // At the start and the end of the subject the operators always hold.
    expect_eq(regexp(" x", "^\\<"), 1, "word start at the start of the subject");
    // The last character is a blank, so without the rule for the end of the subject no word would
    // end here.
    expect_eq(regexp("x ", "\\>$"), 1, "word end at the end of the subject");
}

void test_classes() {
    // "]" is a member when it comes first, also after "^", and "-" is one at either end. An
    // escaped "]" doesn't make the backslash a member. A negated class still has to take a
    // character, so "^[^a]$" fails on an empty string.
    check_matches(({
        ({ "^[]a]$", "]", 1 }), ({ "^[]a]$", "a", 1 }), ({ "^[]a]$", "b", 0 }),
        ({ "^[a-]$", "-", 1 }), ({ "^[a-]$", "a", 1 }), ({ "^[a-]$", "b", 0 }),
        ({ "^[-a]$", "-", 1 }), ({ "^[^]a]$", "]", 0 }), ({ "^[^]a]$", "b", 1 }), ({ "^[^a]$", "", 0 }),
        ({ "^[a-cx]+$", "abcx", 1 }), ({ "^[a-cx]+$", "abd", 0 }), ({ "^[a-a]$", "a", 1 }),
        ({ "^[*.|]+$", "*.|", 1 }), ({ "^[*.|]+$", "a", 0 }), ({ "^[\\]]$", "]", 1 }), ({ "^[\\]]$", "\\", 0 }),
        ({ "^[0-9]+$", "2024", 1 }), ({ "^[^0-9]*$", "abc", 1 }), ({ "^[^0-9]*$", "ab1", 0 }),
    }), "classes");
}

void test_escapes() {
    // In a pattern "\\b" is the backspace character, not a word boundary: it matches a real
    // backspace in the subject and nothing else in these rows.
    check_matches(({
        ({ "a\\bb", "a\bb", 1 }), ({ "a\\bb", "ab", 0 }), ({ "a\\bb", "a b", 0 }),
        ({ "a\\tb", "a\tb", 1 }), ({ "a\\rb", "a\rb", 1 }), ({ "a\\tb", "atb", 0 }),
    }), "escapes");
}

void test_high_bit_bytes() {
    // Matching goes byte by byte. One of these characters is three bytes in UTF-8, so "^...$" fits
    // a single one, and a class holding it is a class of its three bytes. High-bit bytes aren't
    // word characters, so a word starts at the x after one.
    check_matches(({
        ({ "好", "你好吗", 1 }), ({ "^你好$", "你好", 1 }), ({ "^你好$", "你", 0 }),
        ({ "^...$", "你", 1 }), ({ "^[你]+$", "你", 1 }), ({ "^[^a-z]+$", "你好", 1 }),
        ({ "^(你|好)+$", "好你好", 1 }), ({ "\\<x", "你x", 1 }), ({ "^[\xb0-\xf7][\xa1-\xfe]$", "\xc4\xe3", 1 }),
    }), "high-bit");
    expect_eq(regexp(({ "你好", "abc", "好" }), "好", 1), ({ "你好", 1, "好", 3 }));
}

void test_reg_assoc() {
    // The result is two arrays of equal length. Text between matches stands at even indexes with
    // the default token, matches at odd indexes with the token of their pattern, so m matches give
    // 2m + 1 entries.
    expect_eq(reg_assoc("a1b", ({ "[0-9]" }), ({ 7 }), -1), ({ ({ "a", "1", "b" }), ({ -1, 7, -1 }) }));
    expect_eq(reg_assoc("a1b", ({ "[0-9]" }), ({ 7 })), ({ ({ "a", "1", "b" }), ({ 0, 7, 0 }) }), "default 0");
    // Matches that touch, or that lie at an end of the text, leave empty strings between them,
    // which keeps the alternation intact.
    expect_eq(reg_assoc("ab12cd", ({ "[a-z]+", "[0-9]+" }), ({ "w", "n" }), "-"),
              ({ ({ "", "ab", "", "12", "", "cd", "" }), ({ "-", "w", "-", "n", "-", "w", "-" }) }));
    // Both patterns can start at the b. The first one listed wins although the other would take
    // more, and "c" is left over.
    expect_eq(reg_assoc("abc", ({ "b", "bc" }), ({ 1, 2 })), ({ ({ "a", "b", "c" }), ({ 0, 1, 0 }) }),
              "equal starts go to the earlier pattern");
    // "a" is found at index 1, before "b" at index 2, so the second pattern is used first and the
    // scan goes on behind it.
    expect_eq(reg_assoc("xab", ({ "b", "a" }), ({ 1, 2 })), ({ ({ "x", "a", "", "b", "" }), ({ 0, 2, 0, 1, 0 }) }),
              "the earliest start wins");
    expect_eq(reg_assoc("aaa", ({ "^a" }), ({ 1 })), ({ ({ "", "a", "", "a", "", "a", "" }), ({ 0, 1, 0, 1, 0, 1, 0 }) }),
              "the scan position counts as the start of the text");
    expect_eq(reg_assoc("ab cd", ({ "\\<[a-z]" }), ({ 1 }))[0], ({ "", "a", "", "b", " ", "c", "", "d", "" }),
              "a word start holds at every scan position");
    // The empty match at 0 is followed by "a" as plain text, then another empty match, then "b".
    // None is tried at the end of the text.
    expect_eq(reg_assoc("ab", ({ "x*" }), ({ 1 })), ({ ({ "", "", "a", "", "b" }), ({ 0, 1, 0, 1, 0 }) }),
              "an empty match moves the scan on by one");
    expect_eq(reg_assoc("xyz", ({ "[0-9]" }), ({ 1 }), 9), ({ ({ "xyz" }), ({ 9 }) }), "no match");
    expect_eq(reg_assoc("xyz", ({ }), ({ }), 9), ({ ({ "xyz" }), ({ 9 }) }), "no patterns");
    expect_eq(reg_assoc("", ({ "x*" }), ({ 1 })), ({ ({ "" }), ({ 0 }) }), "an empty string");
    // Index 1 of the second array is the token for the matched blank.
    expect_eq(reg_assoc("a b", ({ " " }), ({ ({ 1 }) }))[1][1], ({ 1 }), "tokens are any values");
    expect_eq(catch(reg_assoc("a", ({ "a", "b" }), ({ 1 }))), "*Pattern and token array sizes must be identical.\n");
    expect_eq(catch(reg_assoc("a", ({ "a", 2 }), ({ 1, 2 }))), "*Non-string found in pattern array.\n");
    expect_eq(catch(reg_assoc("a", ({ "a", "(" }), ({ 1, 2 }))), "*unmatched ()\n", "compiled ones are freed");
}

void test_deep_and_explosive_searches() {
    // 40,000 characters, so a starred group has to make 20,000 passes.
    string ab = repeat_string("ab", 20000);
    expect_eq(regexp(ab + "c", "^(ab)*c$"), 1, "20,000 passes of a group");
    expect_eq(regexp(ab, "(ab)*c"), 0, "a required literal that is missing");
    // 99,999 passes of the group are too many; the search has to end in an error the caller can
    // catch, not exhaust the driver's stack.
    expect_eq(catch(regexp(repeat_string("ab", 99999) + "c", "(ab)*c")), "*regexp too deep\n");
    // Refused when compiled, so the search never starts. The first star marks a caught error, the
    // second belongs to the message.
    expect_eq(catch(regexp(repeat_string("a", 30), "(a*)*b")), "**+ operand could be empty\n");
    // More passes than the group failed with above, but repeating a single character doesn't
    // deepen the search.
    expect_eq(regexp(repeat_string("a", 100000), "^a*$"), 1, "a single star node over a long subject");
}
