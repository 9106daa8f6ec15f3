// Bytes per idle clone of a one-variable object: the growth of the resident
// set while 10,000 more clones are made on top of a first 10,000, so that
// memory the driver already held does not count. Clones stay in the object
// list without a reference.
#define KB 1024

int run(int short_mode) {
    int n = short_mode ? 1000 : 10000;
    int i, before;
    for (i = 0; i < n; i++) clone_object("/obj/small");
    before = rusage()["maxrss"];
    for (i = 0; i < n; i++) clone_object("/obj/small");
    return (rusage()["maxrss"] - before) * KB / n;
}
