/* Nests parentheses, blocks and literals deeply; f(5) goes through 12, 9, 2 and 10 to 3. */
int f(int x) {
    return ((((((((((x + 1) * 2) - 3) / 4) % 5) << 1) >> 1) & 7) | 8) ^ 9);
}
int g() {
    if (1) { if (2) { while (0) { do { for (;;) break; } while (0); } } }
    return ({ ({ ({ ({ 1 }) }) }) })[0][0][0][0];
}
mixed h() { return ([ "a": ([ "b": ([ "c": ({ 1, 2, ([ 3: 4 ]) }) ]) ]) ]); }
