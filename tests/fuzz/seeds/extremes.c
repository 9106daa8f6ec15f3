// Every operator over pairs of boundary values, each inside catch.
#define INT_MIN (-2147483647 - 1)
// Shift counts 31, 32 and 33 straddle the width of a 32-bit int, and INT_MIN with -1 gives a
// quotient that does not fit one.
mixed *values() {
    return ({ INT_MIN, -2147483647, -1, 0, 1, 31, 32, 33, 2147483647, 0.0, -1.0, 0.5,
              340282346638528859811704183484516925440.0, "", "abc", ({ }), ({ 1, 2 }), ([ ]), ([ 1: 2 ]),
              allocate_buffer(2), this_object(), (: $1 :) });
}
// A catch yields 0 or the error, so r keeps 24 outcomes rather than computed values, and a failing
// operator does not stop the rest.
mixed binary(mixed a, mixed b) {
    mixed *r = ({ });
    mixed x;
    r += ({ catch(x = a + b), catch(x = a - b), catch(x = a * b), catch(x = a / b), catch(x = a % b) });
    r += ({ catch(x = a & b), catch(x = a | b), catch(x = a ^ b), catch(x = a << b), catch(x = a >> b) });
    r += ({ catch(x = a < b), catch(x = a <= b), catch(x = a > b), catch(x = a >= b), catch(x = a == b) });
    r += ({ catch(x = a[b]), catch(x = a[<b]), catch(x = a[b..]), catch(x = a[<b..]), catch(x = a[0..b]) });
    r += ({ catch(x = a[b..<b]), catch(x = -a), catch(x = ~a), catch(x = !a) });
    return r;
}
// x is set back to a before each compound assignment, but arrays and mappings are held by
// reference, so x[b] = 1 changes a itself and later pairs see it.
mixed assign(mixed a, mixed b) {
    mixed x, *r = ({ });
    x = a; r += ({ catch(x += b) });
    x = a; r += ({ catch(x -= b) });
    x = a; r += ({ catch(x *= b) });
    x = a; r += ({ catch(x /= b) });
    x = a; r += ({ catch(x %= b) });
    x = a; r += ({ catch(x &= b) });
    x = a; r += ({ catch(x |= b) });
    x = a; r += ({ catch(x ^= b) });
    x = a; r += ({ catch(x <<= b) });
    x = a; r += ({ catch(x >>= b) });
    x = a; r += ({ catch(x[b] = 1) });
    x = a; r += ({ catch(x[<b] = 1) });
    x = a; r += ({ catch(x[0..b] = a) });
    x = a; r += ({ catch(x[<b..<1] = a) });
    x = a; r += ({ catch(x++), catch(x--), catch(++x), catch(--x) });
    return r;
}
// The 22 values give 484 ordered pairs, and each pair adds two result arrays to r, 968 in all.
mixed all() {
    mixed *v = values(), r = ({ });
    foreach (mixed a in v) foreach (mixed b in v) r += ({ binary(a, b), assign(a, b) });
    return r;
}
