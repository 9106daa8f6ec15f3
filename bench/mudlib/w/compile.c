// Compiles and loads the generated tree in /gen/: bench/run writes a base
// file and the rooms room0 ... room<n-1> that inherit it.
int run(int short_mode) {
    int n = short_mode ? 2 : 64;
    int i, loaded;
    for (i = 0; i < n; i++) loaded += load_object("/gen/room" + i) != 0;
    return loaded;
}
