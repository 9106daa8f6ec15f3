// The editor's efuns where no user is connected (the editor itself is
// tested over the network in tests/net): ed() does nothing without an
// interactive command giver, not even ask the master about the file;
// in_edit() is 0 for an object without a session; the wizard flag is only
// set on interactive objects.
inherit TEST_INHERIT;

void test_ed_needs_an_interactive_command_giver() {
    mixed *checked = MASTER_FILE->query_last_checked();
    expect_eq(catch(ed()), 0);
    expect_eq(catch(ed("/t/editor.c")), 0);
    expect_eq(catch(ed("/t/editor.c", "exit_fn")), 0);
    expect_eq(catch(ed("/t/editor.c", "exit_fn", 1)), 0);
    expect_eq(catch(ed("/t/editor.c", "write_fn", "exit_fn")), 0);
    expect_eq(catch(ed("/t/editor.c", "write_fn", "exit_fn", 1)), 0);
    expect_eq(MASTER_FILE->query_last_checked(), checked, "no path was checked");
}

void test_in_edit_is_zero_without_a_session() {
    object ob = clone_object("/data/plain");
    expect_eq(in_edit(), 0);
    expect_eq(in_edit(ob), 0);
    destruct(ob);
}

void test_the_wizard_flag_needs_a_connection() {
    enable_wizard();
    expect_eq(wizardp(this_object()), 0);
    disable_wizard();
    expect_eq(wizardp(this_object()), 0);
}
