// Loads the generated rooms /gen/rooms/r0 ... r<n-1> and lets them idle
// through a sweep, then loads as many again (r<n> ... r<2n-1>). bench/run
// runs it with "time to swap" 1 and 0, reads the driver's resident set at
// "rooms idle" and at "rooms more", and then stops the driver.
#define IDLE_SECONDS 1
#define MORE_SECONDS 1
#define GIVE_UP_SECONDS 120
#define MS_PER_SECOND 1000

int n, count;

void load_rooms(int from, int to) {
    for (int i = from; i < to; i++) count += load_object("/gen/rooms/r" + i) != 0;
}

// The sweep of the first heart-beat cycle, when the backend starts, takes
// what has been idle for a second: the rooms are made to wait that long.
void wait_a_second() {
    int start = rusage()["utime"] + rusage()["stime"];
    while (rusage()["utime"] + rusage()["stime"] - start <= MS_PER_SECOND)
        ;
}

void more() {
    load_rooms(n, 2 * n);
    debug_message("rooms more " + count + "\n");
}

void idle() {
    debug_message("rooms idle " + count + "\n");
    call_out("more", MORE_SECONDS);
}

void give_up() { shutdown(1); }

mixed run(int short_mode) {
    n = short_mode ? 200 : 5000;
    load_rooms(0, n);
    wait_a_second();
    call_out("idle", IDLE_SECONDS);
    call_out("give_up", GIVE_UP_SECONDS);
    return "waiting";
}
