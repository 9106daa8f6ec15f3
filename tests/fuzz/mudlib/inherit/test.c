// The checks of the LPC test mudlib, reduced to handing failures to the
// fuzz master (which ignores them), so that seeds from there compile.
int same(mixed a, mixed b) {
    if (typeof(a) != typeof(b)) return 0;
    if (pointerp(a)) {
        if (sizeof(a) != sizeof(b)) return 0;
        for (int i = 0; i < sizeof(a); i++)
            if (!same(a[i], b[i])) return 0;
        return 1;
    }
    return a == b;
}

varargs void expect_eq(mixed got, mixed want, string what) {
    if (!same(got, want)) MASTER_FILE->check_failed(got, want, what);
}

varargs void expect_true(mixed got, string what) {
    if (!got) MASTER_FILE->check_failed(got, "a true value", what);
}

int contains(mixed *arr, mixed x) { return member_array(x, arr) >= 0; }

int has_text(string s, string part) { return strsrch(s, part) >= 0; }
