/* Runs string functions on fixed text and gathers the results; strsrch finds "wor" at 6 and,
   searching from the end, 'o' at 7. */
mixed f() {
    string s = "hello world";
    return ({ explode(s, " "), implode(({ "a", "b" }), ","), replace_string(s, "o", "0"), upper_case(s),
              capitalize(s), strsrch(s, "wor"), strsrch(s, 'o', -1), sprintf("%-10s|%5d|%x|%O", "a", 42, 255, ({ 1 })),
              sprintf("%*s", 3000, ""), sizeof(repeat_string("ab", 100)), regexp(({ "abc", "xyz" }), "a.c"),
              lower_case("ABC"), sscanf("12 abc", "%d %s") , crc32(s) });
}
