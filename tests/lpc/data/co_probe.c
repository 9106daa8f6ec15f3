// Call-out probe: makes call-outs of its own functions, records what ran
// with which arguments and after how many seconds, and finishes the test in
// a last call-out.
inherit TEST_INHERIT;

int made;
mixed *runs = ({ });
// Another probe that is told of every run as well.
object reporter;

void report_to(object r) { reporter = r; }
void ran(mixed what) {
    runs += ({ ({ what, time() - made }) });
    if (reporter) reporter->ran(what);
}
void boom() { error("call-out went boom\n"); }
void gone() { runs += ({ ({ "gone", time() - made }) }); }
mixed *query_runs() { return runs; }

// Makes the call-outs of one test: each element is ({ function, delay,
// arguments... }). Returns the handles.
int *schedule(mixed *calls) {
    int *handles = ({ });
    made = time();
    foreach (mixed *c in calls) {
        switch (sizeof(c)) {
        case 2: handles += ({ call_out(c[0], c[1]) }); break;
        case 3: handles += ({ call_out(c[0], c[1], c[2]) }); break;
        default: handles += ({ call_out(c[0], c[1], c[2], c[3]) }); break;
        }
    }
    return handles;
}

// Call-outs by function pointer: one with a bound argument, one with the
// argument given to call_out.
void schedule_pointers() {
    made = time();
    call_out((: ran, "bound" :), 1);
    call_out((: ran :), 2, "passed");
}

// Runs `when` seconds from now: compares what ran (names in order, each at
// least min_delay seconds after it was made) and ends the test.
mixed *want;
int min_delay;
void judge_later(int when, mixed *w, int min) {
    want = w;
    min_delay = min;
    MASTER_FILE->async_begin(this_object());
    call_out("judge", when);
}

void judge() {
    mixed *names = ({ });
    foreach (mixed *r in runs) {
        names += ({ r[0] });
        expect_true(r[1] >= min_delay, "ran no sooner than due: " + r[1]);
    }
    expect_eq(names, want, "call-outs that ran, in order");
    MASTER_FILE->async_end();
    destruct(this_object());
}

// The call-out a destructed object makes.
int call_out_after_destruct() {
    destruct(this_object());
    return call_out("ran", 1, "too late");
}
