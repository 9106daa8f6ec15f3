// Building 400,000 short strings from a text and an int.
int run(int short_mode) {
    int n = short_mode ? 4000 : 400000;
    int i, total;
    string s;
    for (i = 0; i < n; i++) {
        s = "item" + i;
        total += sizeof(s);
    }
    return total;
}
