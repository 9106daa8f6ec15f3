// Called by t/call_other.c: results, arguments, errors, recursion through
// call_other and a function that destructs its caller while it runs.
int add(int a, int b) { return a + b; }
int count_args(int a, int b, int c) { return undefinedp(c) ? (undefinedp(b) ? 1 : 2) : 3; }
varargs int sum_all(int *rest...) {
    int s;
    foreach (int x in rest) s += x;
    return s;
}
void fail(string why) { error(why); }
mixed caught_inside() { return catch(error("inner")); }
object caller() { return previous_object(); }
string how() { return origin(); }
int depth(int n) { return n ? this_object()->depth(n - 1) + 1 : 0; }
static int hidden() { return 1; }

// Destructs the object that called it; that caller's code goes on.
int destruct_caller() {
    destruct(previous_object());
    return 5;
}

// Calls back into ob, which calls this object again.
int ping(object ob, int n) { return n ? ob->pong(this_object(), n - 1) + 1 : 0; }
