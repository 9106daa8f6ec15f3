// Makes function pointers of each kind for the function-pointer tests.
int counter = 3;

string who() { return "maker"; }
string join(string a, string b) { return a + b; }
int undefined_here();

function local_fp() { return (: who :); }
// "a" is bound as the first argument, so evaluating the pointer with "b" gives "ab".
function bound_local_fp() { return (: join, "a" :); }
function undefined_fp() { return (: undefined_here :); }
function functional_fp() { return (: $1 * 2 :); }
// An expression, not a function name: counter is read when the pointer is evaluated.
function global_fp() { return (: counter :); }
function calls_fp() { return (: who() :); }
function efun_fp() { return (: file_name :); }
function previous_fp() { return (: previous_object() :); }
// The functional is made and evaluated after its owner is already destructed, while this call
// still runs.
mixed evaluate_after_destruct() {
    destruct(this_object());
    return evaluate((: 1 :));
}
