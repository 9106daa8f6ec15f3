// regexp over 10,000 names made of syllables (some with digits, some
// capitalised): a hundred rounds of a name check and a substring search.
#define ROUNDS 100

int run(int short_mode) {
    int n = short_mode ? 100 : 10000;
    string *syllables = ({ "ka", "ro", "mi", "tar", "el", "dor", "wen", "ith", "ul", "ar" });
    string *names = allocate(n);
    int i, r, total;
    for (i = 0; i < n; i++) {
        names[i] = syllables[i % 10] + syllables[(i / 10) % 10] + syllables[(i / 100) % 10];
        if (i % 17 == 0) names[i] += i;
        if (i % 29 == 0) names[i] = "X" + names[i];
    }
    for (r = 0; r < ROUNDS; r++)
        total += sizeof(regexp(names, "^[a-z]+$")) + sizeof(regexp(names, "ar[aeiou]"));
    return total;
}
