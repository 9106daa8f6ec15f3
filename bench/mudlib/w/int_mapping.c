// 400,000 inserts of sparse int keys into a mapping, then 2 million lookups.
#define KEY_STEP 13

int run(int short_mode) {
    int n = short_mode ? 4000 : 400000;
    int lookups = short_mode ? 20000 : 2000000;
    int i, sum;
    mapping m = ([ ]);
    for (i = 0; i < n; i++) m[i * KEY_STEP] = i;
    for (i = 0; i < lookups; i++) sum += m[(i % n) * KEY_STEP] & 7;
    return sum + sizeof(m);
}
