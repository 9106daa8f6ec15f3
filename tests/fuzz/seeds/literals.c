/* Integer, float, string and character literals at the edges of their ranges, followed by constant
   arithmetic that goes past them. */
int a = 2147483647, b = -2147483648, c = 0x7fffffff, d = 0xffffffff, e = 017777777777;
float f = 340282346638528859811704183484516925440.0, g = 0.000000000000000000000000000000000000000000001, k = 0.5;
string s = "\a\b\t\n\"\\\x41\101\777" "adjacent" "strings";
int ch = 'a', nl = '\n', q = '\'';
mixed big() { return 99999999999999999999 + 0x123456789abcdef; }
int minus() { return -2147483648 / -1 + (-2147483648 % -1) + (1 << 31) + (1 << 32) + (1 << -1) + (-1 >> 40); }
/* In single precision b * b overflows to infinity, and infinity minus infinity is NaN. */
float fl() { float b = 10000000000000000000000000000000.0; return b * b - b * b; }
int fint() { float b = 10000000000000000000000000000000.0; return to_int(b) + to_int(-b) + to_int(b * b - b * b); }
