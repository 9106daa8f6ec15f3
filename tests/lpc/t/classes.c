// Class values: members assigned through locals, globals, elements and
// nested members change the one shared class record.
inherit TEST_INHERIT;

class point { int x; int y; }
class shape { class point at; string *tags; mixed extra; }

class point origin;

void test_member_assignment_through_a_local() {
    class point p = new(class point);
    // Assigning a class value copies the reference and not the members, so later changes through p
    // show in alias.
    class point alias = p;
    p->x = 3;
    p->y = p->x * 2;
    expect_eq(({ p->x, p->y }), ({ 3, 6 }));
    expect_eq(alias->y, 6, "the record is shared");
}

void test_member_assignment_through_a_global() {
    origin = new(class point);
    origin->x = -1;
    origin->y += 5;
    origin->x++;
    // x goes from -1 to 0, and y from 0 to 5 and then to 4.
    --origin->y;
    expect_eq(({ origin->x, origin->y }), ({ 0, 4 }));
}

void test_nested_members_and_elements() {
    class shape s = new(class shape, at: new(class point), tags: ({ "a" }));
    class point *points = ({ new(class point), new(class point) });
    s->at->x = 7;
    s->tags += ({ "b" });
    s->tags[0] = "z";
    // The member starts as 0 and must hold a mapping before a key can be assigned in it.
    s->extra = ([ ]);
    s->extra["k"] = 1;
    points[1]->y = 9;
    expect_eq(s->at->x, 7);
    expect_eq(s->tags, ({ "z", "b" }));
    expect_eq(s->extra["k"], 1);
    expect_eq(points[1]->y, 9);
}

void test_members_declared_in_a_block() {
    class point c = new(class point);
    for (int i = 0; i < 3; i++) {
        // A new record in each pass: c ends with the last one, whose x is 2, after d is out of
        // scope.
        class point d = new(class point);
        d->x = i;
        c = d;
    }
    expect_eq(c->x, 2);
}
