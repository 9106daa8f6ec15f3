// Finishes the replace_program test after the backend's next cycle, when the
// replacements asked for have been made.
inherit TEST_INHERIT;

object replaced, shadowing, below;
int waited;

void start(object r, object s, object b) {
    replaced = r;
    shadowing = s;
    below = b;
    MASTER_FILE->async_begin(this_object());
    call_out("check", 0);
}

void check() {
    // The first heart-beat cycle can run this call_out before the backend
    // pass that makes the replacements; then wait one cycle more.
    if (function_exists("which", replaced) != "/data/rp_base" && !waited++) {
        call_out("check", 0);
        return;
    }
    expect_eq(replaced->which(), "base moved", "the inherited program runs on the moved variable");
    expect_eq(function_exists("which", replaced), "/data/rp_base");
    expect_eq(({ query_shadowing(shadowing), shadow(below, 0) }), ({ 0, 0 }), "a replaced shadow leaves its chain");
    destruct(replaced);
    destruct(shadowing);
    destruct(below);
    MASTER_FILE->async_end();
}
