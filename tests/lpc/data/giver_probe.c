// Checks this_player() in call-outs and heart beats. A room that is not
// living binds "later" for a living actor that enters; the call-out made in
// that command keeps the actor as command giver, while the room's own heart
// beat runs without one.
inherit TEST_INHERIT;

object actor;
int beats, calls;

void init() { add_action("later", "later"); }

int later(mixed arg) {
    call_out("from_command", 0);
    return 1;
}

void start() {
    MASTER_FILE->async_begin(this_object());
    actor = clone_object("/data/being", "actor", 1);
    actor->go(this_object());
    actor->run("later");
    set_heart_beat(1);
}

private void done() {
    if (!calls || !beats) return;
    set_heart_beat(0);
    MASTER_FILE->async_end();
    destruct(actor);
    destruct(this_object());
}

void from_command() {
    expect_eq(this_player(), actor, "a call-out made in a command");
    calls++;
    done();
}

void heart_beat() {
    expect_eq(this_player(), 0, "the heart beat of an object that is not living");
    beats++;
    done();
}
