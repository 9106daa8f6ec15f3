/* Passes optional, collected and spread arguments; rest(args...) puts 1 in a and three values in
   r, giving 4. */
varargs int opt(int a, int b) { return a + b; }
int rest(int a, mixed *r...) { return a + sizeof(r); }
int none(mixed *r...) { return sizeof(r); }
mixed f() {
    mixed *args = ({ 1, 2, 3, 4 });
    return ({ opt(), opt(1), opt(1, 2), rest(1), rest(1, 2, 3, 4), none(), none(args...), rest(args...),
              call_other(this_object(), "rest", args...), count_args(args..., args...), sprintf("%d %s", 1, "x") });
}
/* The empty array spreads to nothing, so the result has three elements. */
mixed arr() { return ({ allocate(0)..., allocate(3)... }); }
