// Eight times: fill an array with 60,000 random ints and sort it ascending.
#define ROUNDS 8
#define RANGE 1000000

int run(int short_mode) {
    int n = short_mode ? 600 : 60000;
    int i, r, sorted;
    int *a, *b;
    for (r = 0; r < ROUNDS; r++) {
        a = allocate(n);
        for (i = 0; i < n; i++) a[i] = random(RANGE);
        b = sort_array(a, 1);
        sorted += b[0] <= b[n / 2] && b[n / 2] <= b[n - 1];
    }
    return sorted;
}
