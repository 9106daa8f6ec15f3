/* Fills and reads class values, one nested in another, beside two inherits, and calls an inherited
   function by its program's name. */
class point { int x; int y; }
class line { class point a; class point b; string *tags; }
inherit "/data/plain";
private inherit "/data/lib_a";
mixed f() {
    class point p = new(class point);
    class line l = new(class line);
    p->x = 3;
    p->y = p->x * 2;
    l->a = p;
    l->b = new(class point);
    l->b->x = l->a->y;
    l->tags = ({ "a" });
    l->tags += ({ "b" });
    return ({ l->a->x, l->b->x, sizeof(l->tags), classp(p) });
}
mixed g() { return plain::create(); }
