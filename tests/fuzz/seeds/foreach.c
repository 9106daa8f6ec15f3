/* Loops over arrays, mappings and strings, nested, empty and left early; s is 54 after the nested
   loops and 57 after the mapping, whose array value counts as 1. */
mixed f() {
    int s;
    string out = "";
    foreach (int x in ({ 1, 2, 3 })) foreach (int y in ({ 4, 5 })) s += x * y;
    foreach (mixed k, mixed v in ([ 1: 2, "a": ({ }), 3.5: 0 ])) s += intp(v) ? v : 1;
    foreach (int c in "hello") out += sprintf("%c", c - 32);
    foreach (int x in ({ })) s = -1;
    foreach (mixed x in 0) s = -2;
    foreach (int i, int j in ({ 1 })) s++;
    return ({ s, out });
}
/* Returns 1 + 3 = 4 on the first inner pass, leaving both loops unfinished. */
int early() { foreach (int x in ({ 1, 2 })) foreach (int y in ({ 3 })) return x + y; return 0; }
mixed ref() { mixed *a = ({ 1, 2, 3 }); foreach (mixed x in a) a += ({ x }); return a; }
