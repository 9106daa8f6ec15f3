// replace_string, repeat_string, filter_ansi, the bit strings and crypt.
#include "efun_run_fixture.h"

namespace {

TEST_F(EfunTest, ReplaceString) {
    // A lone fourth argument is a count from the start: 2 turns "aaaa" into "bbaa". With a fifth
    // the two are the first and last occurrence to replace, so 2, 3 gives "abba"; a last of 0
    // means no upper end, and 3, 2 selects nothing. Matches do not overlap: in "abababa" the first
    // "aba" is used up before the next search, giving "cbc".
    const efun_case_t cases[] = {
        {"replace_string(\"aaaa\", \"a\", \"b\")", "\"bbbb\""},
        {"replace_string(\"aaaa\", \"a\", \"b\", 2)", "\"bbaa\""},
        {"replace_string(\"aaaa\", \"a\", \"b\", 2, 3)", "\"abba\""},
        {"replace_string(\"aaaa\", \"aa\", \"x\")", "\"xx\""},
        {"replace_string(\"aaaa\", \"\", \"x\")", "\"aaaa\""},
        {"replace_string(\"aaaa\", \"a\", \"b\", 3, 2)", "\"aaaa\""},
        {"replace_string(\"aaaa\", \"a\", \"b\", 3, 0)", "\"aabb\""},
        {"replace_string(\"aaaa\", \"a\", \"b\", -1)", "\"aaaa\""},
        {"replace_string(\"a.b.c\", \".\", \"\")", "\"abc\""},
        {"replace_string(\"a.b.c\", \".\", \"--\")", "\"a--b--c\""},
        {"replace_string(\"the cat the hat\", \"the\", \"a\")", "\"a cat a hat\""},
        {"replace_string(\"the cat the hat\", \"the\", \"every\", 2, 2)", "\"the cat every hat\""},
        {"replace_string(\"abcabc\", \"bc\", \"XYZ\", 2)", "\"aXYZaXYZ\""},
        {"replace_string(\"abababa\", \"aba\", \"c\")", "\"cbc\""},
        {"replace_string(\"xyz\", \"abc\", \"q\")", "\"xyz\""},
        {"replace_string(\"ab\", \"abc\", \"q\")", "\"ab\""},
        {"replace_string(\"hello world\", \"o w\", \"0_W\")", "\"hell0_World\""},
        {"replace_string(\"a\", \"a\", \"b\", 1, 2, 3)", "error *Too many args to replace_string.\n"},
    };
    EXPECT_EXPRS(cases);
    EXPECT_EQ(expr("replace_string(\"a\", \"a\", \"b\", \"x\")")
                  .rfind("error *Bad argument 4 to replace_string()\nExpected: int", 0),
              0u);
    // Both strings are returned, so a replacement of equal length written over s would show.
    EXPECT_EQ(body("string s = \"a-b\"; string t = replace_string(s, \"-\", \"+\"); return ({ s, t });"),
              "({ \"a-b\", \"a+b\" })")
        << "the argument is not changed in place";
}

// The occurrences first..last (last 0: all) of pat replaced by rep, found
// left to right without overlap: the plain search the skip table must match.
std::string naive_replace(const std::string &s, const std::string &pat, const std::string &rep, int first, int last) {
    std::string out;
    size_t pos = 0;
    int count = 0;
    // pat must not be empty: find would return pos each time and the loop would never move on. The
    // caller's word() yields at least one letter.
    for (size_t hit; (hit = s.find(pat, pos)) != std::string::npos;) {
        count++;
        bool in_range = count >= first && (last == 0 || count <= last);
        // An occurrence outside the range is copied back but still consumed, so the count and the
        // next search position do not depend on the range.
        out += s.substr(pos, hit - pos) + (in_range ? rep : pat);
        pos = hit + pat.size();
    }
    return out + s.substr(pos);
}

TEST_F(EfunTest, ReplaceStringAgreesWithAPlainSearch) {
    // A fixed seed makes each run try the same 150 calls, so a failure can be repeated.
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so the result is taken from
        // the upper half.
        return (seed >> 16) % n;
    };
    auto word = [&](size_t max_len) {
        std::string w;
        // Lengths run from 1 to max_len. Three letters are few enough that short patterns often
        // occur, repeat and overlap in the text.
        for (size_t n = next(unsigned(max_len)) + 1; n > 0; n--) w += "abc"[next(3)];
        return w;
    };
    for (int i = 0; i < 150; i++) {
        // Every third round, starting with the first, replaces with nothing, which covers results
        // shorter than the text.
        std::string text = word(24), pat = word(4), rep = i % 3 ? word(5) : "";
        int first = int(next(4)) + 1, last = int(next(5));
        // A last below first is raised to it, so 3 and 1 become 3 and 3, one occurrence. A 0 is
        // kept because it means no upper end.
        if (last && last < first) last = first;
        std::string call = "replace_string(\"" + text + "\", \"" + pat + "\", \"" + rep + "\", " +
                           std::to_string(first) + ", " + std::to_string(last) + ")";
        EXPECT_EQ(expr(call), "\"" + naive_replace(text, pat, rep, first, last) + "\"") << call;
    }
}

TEST_F(EfunTest, ReplaceStringResultReachingTheLimitIsUndefined) {
    // Three replacements make 12 characters, which equals the limit and already fails. Two make 10
    // and pass, and replacing two of three a's gives 4 + 4 + 1 = 9.
    max_string_length = 12;
    EXPECT_EQ(expr("replace_string(\"aaa\", \"a\", \"bbbb\")"), "UNDEF");
    EXPECT_EQ(expr("replace_string(\"aa\", \"a\", \"bbbbb\")"), "\"bbbbbbbbbb\"");
    EXPECT_EQ(expr("replace_string(\"aaa\", \"a\", \"bbbb\", 2)"), "\"bbbbbbbba\"");
}

TEST_F(EfunTest, RepeatString) {
    const efun_case_t cases[] = {
        {"repeat_string(\"ab\", 3)", "\"ababab\""},
        {"repeat_string(\"ab\", 1)", "\"ab\""},
        {"repeat_string(\"ab\", 0)", "\"\""},
        {"repeat_string(\"ab\", -4)", "\"\""},
        {"repeat_string(\"\", 1000)", "\"\""},
    };
    EXPECT_EXPRS(cases);
    // As with replace_string, the limit itself is refused: 9 characters pass, 10 do not.
    max_string_length = 10;
    EXPECT_EQ(expr("repeat_string(\"abc\", 3)"), "\"abcabcabc\"");
    EXPECT_EQ(expr("repeat_string(\"ab\", 5)"), "UNDEF");
    // The length would be 4294967294, which a signed 32-bit int cannot hold; a product that
    // wrapped to -2 would slip under the limit.
    EXPECT_EQ(expr("repeat_string(\"ab\", 2147483647)"), "UNDEF");
}

TEST_F(EfunTest, FilterAnsi) {
    // A sequence is removed up to its m, and an unfinished one to the end of the string. When no [
    // follows the escape, the escape and the one character after it go, so "\eXY" leaves "Y".
    const efun_case_t cases[] = {
        {"filter_ansi(\"\\e[1m\\e[31mred\\e[0m.\")", "\"red.\""},
        {"filter_ansi(\"plain\")", "\"plain\""},
        {"filter_ansi(\"ab\\e[12\")", "\"ab\""},
        {"filter_ansi(\"\\eXY\")", "\"Y\""},
    };
    EXPECT_EXPRS(cases);
}

TEST_F(EfunTest, BitStrings) {
    // Each character holds six bits as its code minus 32. Bit 6 is thus the lowest of character 1,
    // giving " !"; bits 0 and 5 make 32 + 1 + 32 = 65, "A"; "_" is 95, all six set. Codes above
    // that, like "a", are illegal. next_bit looks past a positive start, so 3 finds 40, but a
    // start of 0 can return bit 0. test_bit answers 0 for an empty string even when the bit is
    // negative.
    const efun_case_t cases[] = {
        {"set_bit(\"\", 6)", "\" !\""},
        {"test_bit(set_bit(\"\", 6), 6)", "1"},
        {"test_bit(set_bit(\"\", 6), 7)", "0"},
        {"test_bit(set_bit(\"\", 6), 100)", "0"},
        {"set_bit(set_bit(\"\", 0), 5)", "\"A\""},
        {"set_bit(\"_\", 3)", "\"_\""},
        {"clear_bit(\"!\", 50)", "\"!\""},
        {"clear_bit(\"_\", 5)", "\"?\""},
        {"clear_bit(\" \", 0)", "\" \""},
        {"next_bit(\"!\", -1)", "0"},
        {"next_bit(\"!\", 0)", "0"},
        {"next_bit(\"\\\"\", 0)", "1"},
        {"next_bit(\"!\", 1)", "-1"},
        {"next_bit(set_bit(set_bit(\"\", 3), 40), 3)", "40"},
        {"next_bit(\"\", 0)", "-1"},
        {"next_bit(\"_\", 6)", "-1"},
        {"set_bit(\"\", 1201)", "error *set_bit() bit requested: 1201 > maximum bits: 1200\n"},
        {"set_bit(\"\", -1)", "error *Bad argument 2 (negative) to set_bit().\n"},
        {"set_bit(\"a\", 1)", "error *Illegal bit pattern in set_bit character 0\n"},
        {"clear_bit(\"\", 1201)", "error *clear_bit() bit requested : 1201 > maximum bits: 1200\n"},
        {"clear_bit(\"\", -1)", "error *Bad argument 2 (negative) to clear_bit().\n"},
        {"clear_bit(\" a\", 6)", "error *Illegal bit pattern in clear_bit character 1\n"},
        {"test_bit(\"!\", -1)", "error *Bad argument 2 (negative) to test_bit().\n"},
        {"test_bit(\"\", -1)", "0"},
    };
    EXPECT_EXPRS(cases);
    // Bit 1 adds 2 to the space, 32 + 2 = 34, the double quote, while a stays a space.
    EXPECT_EQ(body("string a = \" \"; string b = set_bit(a, 1); return ({ a, b });"), "({ \" \", \"\\\"\" })")
        << "set_bit works on a private copy";
}

TEST_F(EfunTest, Crypt) {
    // The result begins with its salt, which is why a stored hash can serve as the salt when a
    // password is checked. A two-character salt gives the traditional 13-character form, and the
    // $1$ prefix selects MD5.
    EXPECT_EQ(expr("crypt(\"secret\", \"ab\")"), "\"abNANd1rDfiNc\"");
    EXPECT_EQ(expr("crypt(\"secret\", \"$1$abc\")"), "\"$1$abc$iCQ2D3nhptRYi27fDYv2s1\"");
    EXPECT_EQ(expr("oldcrypt(\"secret\", \"abXYZ\")"), "\"abNANd1rDfiNc\"") << "two characters of salt";
    // The traditional method reads just two characters of salt, so the extra ones make no
    // difference to the hash.
    EXPECT_EQ(expr("crypt(\"secret\", \"abXYZ\")"), expr("crypt(\"secret\", \"ab\")")) << "the salt passed whole";
    // A random salt: the hash checks against itself as its own salt.
    EXPECT_EQ(body("string h = crypt(\"pw\", 0); return crypt(\"pw\", h) == h && strlen(h) == 13;"), "1");
    // One character is less than a full salt, so no fixed hash is expected here; the result is
    // only checked against itself.
    EXPECT_EQ(body("string h = oldcrypt(\"pw\", \"a\"); return crypt(\"pw\", h) == h;"), "1");
}

}  // namespace
