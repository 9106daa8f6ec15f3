/* Builds each kind of functional and evaluates it on small arguments, from plain expressions to
   nested and self-calling ones. */
int add(int a, int b) { return a + b; }
mixed f() {
    function p = (: $1 + $2 :);
    /* The bound 10 goes in front, so evaluate(q, 5) is add(10, 5), or 15. */
    function q = (: add, 10 :);
    /* $(1 + 2) is computed when r is made, $1 when it is called. */
    function r = (: add($1, $(1 + 2)) :);
    function e = (: sizeof :);
    function g = function(int x) { return x * 2; };
    function h = (: $3 :);
    return ({ evaluate(p, 1, 2), evaluate(q, 5), evaluate(r, 7), evaluate(e, ({ 1 })), (*g)(4), evaluate(h),
              evaluate(bind(p, this_object()), 3, 4), map(({ 1, 2 }), (: $1 * $1 :)), filter(({ 1, 2, 3 }), (: $1 & 1 :)) });
}
mixed deep() { return evaluate((: evaluate((: evaluate((: $1 :), $1) :), $1) :), 7); }
function s;
mixed self() { s = (: evaluate(s, $1) :); return catch(evaluate(s, 1)); }
