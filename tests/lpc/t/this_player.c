// this_player() outside commands: in call-outs and heart beats, and after
// enable_commands.
inherit TEST_INHERIT;

void test_call_outs_and_heart_beats_keep_their_command_giver() {
    clone_object("/data/giver_probe")->start();
}

void test_this_player_and_this_interactive_at_preload() {
    expect_eq(this_player(), 0);
    expect_eq(this_interactive(), 0);
    expect_eq(this_user(), 0);
    expect_eq(users(), ({ }));
}
