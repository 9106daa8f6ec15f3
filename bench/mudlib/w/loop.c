// A counting loop of 20 million iterations with integer arithmetic.
int run(int short_mode) {
    int n = short_mode ? 200000 : 20000000;
    int i, sum;
    for (i = 0; i < n; i++) sum += i % 7;
    return sum;
}
