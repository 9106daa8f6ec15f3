// sort_string: line breaking by columns with double-byte characters,
// escape sequences and the pairs that must not begin a line.
#include "efun_run_fixture.h"

namespace {

// The third argument shortens the first line only: with 4 and 2, "abcdef" breaks after 2 columns,
// then runs 4 to a line. A final newline is added unless the text already ends with one or is
// empty.
TEST_F(EfunTest, SortString) {
    // Escape sequences take no columns. After a full line one moves down with the text that
    // follows, unless that text is a pair barred from starting a line; then both stay and the line
    // overruns.
    const efun_case_t cases[] = {
        {"sort_string(\"abcdefghij\", 4, 0)", "\"abcd\\nefgh\\nij\\n\""},
        {"sort_string(\"abcdef\", 4, 2)", "\"ab\\ncdef\\n\""},
        {"sort_string(\"ab\\ncd\", 3, 0)", "\"ab\\ncd\\n\""},
        {"sort_string(\"abc\\n\", 3, 0)", "\"abc\\n\""},
        {"sort_string(\"\", 3, 0)", "\"\""},
        {"sort_string(\"\\xb0\\xa1\\xb0\\xa1\\xb0\\xa1\", 4, 0)", "\"\\xb0\\xa1\\xb0\\xa1\\n\\xb0\\xa1\\n\""},
        {"sort_string(\"\\xb0\\xa1\\xb0\\xa1\\xa3\\xac\", 4, 0)", "\"\\xb0\\xa1\\xb0\\xa1\\xa3\\xac\\n\""},
        {"sort_string(\"abcd )\", 4, 0)", "\"abcd \\n)\\n\""},
        {"sort_string(\"ab\\e[1mcd\", 2, 0)", "\"ab\\n\\x1b[1mcd\\n\""},
        {"sort_string(\"ab\\e[1m\\xa3\\xacx\", 2, 0)", "\"ab\\x1b[1m\\xa3\\xac\\nx\\n\""},
        {"sort_string(\"a\\e[31mbc\", 2, 0)", "\"a\\x1b[31mb\\nc\\n\""},
        {"sort_string(\"abc\", 1, 0)", "error *string width too short to sort_string()\n"},
    };
    EXPECT_EXPRS(cases);
}

}  // namespace
