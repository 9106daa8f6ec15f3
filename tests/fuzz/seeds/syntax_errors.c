int f( { return 1 }
int g() { int x = ; return x +; }
void h() { for (;;; ) {} while () {} switch { } }
class { int }
inherit 5;
string s = "unterminated
int k() { break; continue; return; }
int m() { case 1: return 1; default: }
mixed n() { return ({ 1, 2, ; }
