// Keeps references to an object inside arrays, a mapping (as key and as
// value) and a function pointer's bound arguments, for reclaim_objects.
mixed list;
mapping table;
function bound;
mixed deep, deeper;

mixed first(mixed a) { return a; }

void hold(object ob, mixed nested, mixed more) {
    list = ({ ob, ({ ob, 1 }) });
    table = ([ ob: 1, "kept": ob ]);
    bound = (: first, ob :);
    deep = nested;
    deeper = more;
}
mixed query(string what) { return fetch_variable(what); }
