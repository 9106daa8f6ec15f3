// 5 million call_other calls to a two-argument function of another object.
int run(int short_mode) {
    int n = short_mode ? 50000 : 5000000;
    int i, sum;
    object target = load_object("/obj/target");
    for (i = 0; i < n; i++) sum = target->add(sum, i & 7);
    return sum;
}
