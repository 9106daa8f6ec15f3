/* Switches over integer extremes, ranges, strings and a dense run of labels, with empty and
   default-only bodies among them. */
int f(int x) {
    switch (x) {
    case -2147483648: return 1;
    case 2147483647: return 2;
    case 0..10: return 3;
    case 20..15: return 4;
    case 100: case 101: case 102: case 103: case 104: case 105: case 106: case 107: return 5;
    default: break;
    }
    /* 0, 1 and 2 have already returned 3 through the range above, so no case label from here on
       matches at run time. */
    switch (x) { case 0: }
    switch (x) { default: }
    switch (x) { case 1: { int y = 3; return y; } case 2: x++; }
    return 0;
}
/* An empty string and 0 are different labels: "" gives 2, an unset string 3. */
int s(string t) {
    switch (t) {
    case "a": return 1;
    case "": return 2;
    case 0: return 3;
    case "very long string label that goes on and on": return 4;
    default: return 5;
    }
}
int dense(int x) {
    switch (x) { case 1: return 1; case 2: return 2; case 3: return 3; case 4: return 4; case 5: return 5; case 6: return 6; }
    return -1;
}
