// Finishes a heart-beat test: beats every cycle, and when the given number
// of cycles has passed it compares the probes' counts with the expected
// ones (-1 for a destructed probe), reports to the master and cleans up.
// A probe given to start_late starts in the judge's first heart beat, so it
// comes after everything else in the heart-beat table.
inherit TEST_INHERIT;

int count, cycles;
object *probes;
int *want;
object late;
int late_interval;
// Optional checks: the clock counts at which one probe beat, and a probe
// whose heart beat must be off by the end.
object seen_probe;
int *seen_want;
object off_probe;

void watch(int n, object *p, int *w) {
    cycles = n;
    probes = p;
    want = w;
    set_heart_beat(1);
    MASTER_FILE->async_begin(this_object());
}

void start_late(object p, int interval) {
    late = p;
    late_interval = interval;
}

void expect_seen(object p, int *w) {
    seen_probe = p;
    seen_want = w;
}

void expect_off(object p) { off_probe = p; }

int query_count() { return count; }

// Counts of the probes, -1 for one that is gone.
int *counts() {
    int *c = ({ });
    foreach (object p in probes) c += ({ p ? p->query_count() : -1 });
    return c;
}

private void finish() {
    MASTER_FILE->async_end();
    foreach (object p in probes)
        if (p) destruct(p);
    destruct(this_object());
}

void heart_beat() {
    count++;
    if (count == 1 && late) late->start(late_interval);
    if (count <= cycles) return;
    set_heart_beat(0);
    expect_eq(counts(), want, "heart beats per probe");
    if (seen_probe) expect_eq(seen_probe->query_seen(), seen_want, "cycles in which the probe beat");
    if (off_probe) {
        expect_eq(query_heart_beat(off_probe), 0, "switched off");
        expect_eq(contains(heart_beats(), off_probe), 0, "no longer listed");
    }
    finish();
}
