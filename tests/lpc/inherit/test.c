// Inherited by every test object: the checks. A check that fails hands both
// values to the master, which takes the caller's file and line from the
// error trace and prints the failure.

// Value equality: arrays and mappings element by element, everything else
// by type and value.
int same(mixed a, mixed b) {
    if (typeof(a) != typeof(b)) return 0;
    if (pointerp(a)) {
        if (sizeof(a) != sizeof(b)) return 0;
        for (int i = 0; i < sizeof(a); i++)
            if (!same(a[i], b[i])) return 0;
        return 1;
    }
    if (mapp(a)) {
        if (sizeof(a) != sizeof(b)) return 0;
        foreach (mixed k, mixed v in a)
            if (undefinedp(b[k]) && !undefinedp(v) || !same(v, b[k])) return 0;
        return 1;
    }
    return a == b;
}

varargs void expect_eq(mixed got, mixed want, string what) {
    if (same(got, want)) return;
    MASTER_FILE->check_failed(got, want, what);
}

varargs void expect_true(mixed got, string what) {
    if (got) return;
    MASTER_FILE->check_failed(got, "a true value", what);
}

// True when x is an element of arr.
int contains(mixed *arr, mixed x) {
    foreach (mixed y in arr)
        if (same(x, y)) return 1;
    return 0;
}

// True when `part` occurs in s.
int has_text(string s, string part) {
    int n = sizeof(part);
    for (int i = 0; i + n <= sizeof(s); i++)
        if (s[i..i + n - 1] == part) return 1;
    return 0;
}
