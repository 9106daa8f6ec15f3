/* Applies compound and plain operators to every basic type used here, then provokes type and
   zero-divisor errors under catch. */
mixed f() {
    int i = 7;
    float x = 2.5;
    string s = "ab";
    mixed *a = ({ 1, 2 }), m = ([ 1: 2 ]);
    /* i goes 10, 9, -18, -6, -1, 255, 511, 508 before the shift by 33. */
    i += 3; i -= 1; i *= -2; i /= 3; i %= 5; i &= 0xff; i |= 0x100; i ^= 3; i <<= 33; i >>= 2;
    x += 1; x *= x; x /= 0.5; x -= i;
    s += 1; s += 2.5; s += s;
    a += a; a -= ({ 1 }); a &= ({ 2, 3 }); a |= ({ 4 });
    m += ([ 3: 4 ]); m -= ({ 1 });
    return ({ i, x, s, a, m, i++ + ++i - i-- - --i, !i, ~i, -i, i ? i : x, i && x || s, 1 < 2.0, "a" < "b",
              a == a, m == m });
}
mixed g() { int z = 0; mixed s = "a", a = ({ }); return ({ catch(1 / z), catch(1 % z), catch(1.0 / z), catch(s - s), catch(a * 2) }); }
