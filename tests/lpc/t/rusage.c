// rusage: every counter is present, and CPU time is counted in milliseconds.
inherit TEST_INHERIT;

#define BURN_MS 50
#define MAX_ROUNDS 5000000
// One round (a call of rusage) takes far less than a millisecond, so burning
// BURN_MS takes many rounds; counted in microseconds it would take few.
#define MIN_ROUNDS 200

int cpu_ms() {
    mapping r = rusage();
    return r["utime"] + r["stime"];
}

void test_keys() {
    mapping r = rusage();
    string *names = ({ "utime", "stime", "maxrss", "ixrss", "idrss", "isrss", "minflt", "majflt", "nswap",
                       "inblock", "oublock", "msgsnd", "msgrcv", "nsignals", "nvcsw", "nivcsw" });
    expect_eq(sizeof(r), sizeof(names), "one entry per counter");
    foreach (string name in names) expect_true(intp(r[name]) && !undefinedp(r[name]), name);
    expect_true(r["maxrss"] > 0, "the resident set is never empty");
}

void test_cpu_time_in_milliseconds() {
    int start = cpu_ms(), rounds;
    while (cpu_ms() - start < BURN_MS && rounds < MAX_ROUNDS) {
        rounds++;
        reset_eval_cost();
    }
    expect_true(cpu_ms() - start >= BURN_MS, "CPU time advances");
    expect_true(rounds >= MIN_ROUNDS, "a millisecond is many rounds");
}
