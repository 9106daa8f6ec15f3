/* Runs catch over raised and thrown errors, nesting, an endless loop and endless recursion, then
   over returns that leave a function from inside a catch block. */
int count;
int recurse(int n) { return recurse(n + 1) + 1; }
mixed f() {
    mixed e1 = catch(error("boom"));
    mixed e2 = catch(throw(({ 1, 2 })));
    mixed e3 = catch { count++; error("in block"); };
    mixed e4 = catch(catch(catch(error("deep"))));
    mixed e5 = catch { while (1) count++; };
    mixed e6 = catch(recurse(0));
    return ({ e1, e2, e3, e4, e5, e6 });
}
int r() { mixed e = catch { return 5; }; return 6; }
mixed t() { throw("plain"); }
mixed u() { return catch { foreach (int x in ({ 1, 2 })) { if (x == 2) return x; } }; }
