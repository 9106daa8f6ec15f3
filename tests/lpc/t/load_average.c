// query_load_average(): the two averages in their fixed format. Right after
// start-up the first interval reaches back to the epoch, so both are 0.
inherit TEST_INHERIT;

void test_format() {
    expect_eq(query_load_average(), "0.00 cmds/s, 0.00 comp lines/s");
}
