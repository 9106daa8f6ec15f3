// 60,000 string keys inserted into a mapping, then each looked up 20 times.
#define ROUNDS 20

int run(int short_mode) {
    int n = short_mode ? 600 : 60000;
    int i, r, sum;
    string *keys = allocate(n);
    mapping m = ([ ]);
    for (i = 0; i < n; i++) keys[i] = "key" + i;
    for (i = 0; i < n; i++) m[keys[i]] = i;
    for (r = 0; r < ROUNDS; r++)
        for (i = 0; i < n; i++) sum += m[keys[i]] & 7;
    return sum + sizeof(m);
}
