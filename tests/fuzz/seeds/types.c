/*
 * Declares variables and functions with a range of modifiers and types under strict typing, then
 * calls them with matching arguments.
 */
#pragma strict_types
static int counter;
nomask private string name = "x";
protected mapping map = ([ ]);
int *ints = ({ }), **nested = ({ ({ }) });
/* With b left out it is 0, so set(5) also clears name. */
public varargs void set(int a, string b) { counter = a; name = b; }
int fn(int a, string b, float c, object d, mapping e, function f, buffer g, mixed *h) { return a; }
string query() { return name; }
int undefined_call();
mixed f() { return ({ fn(1, "", 1.0, this_object(), ([ ]), (: 1 :), allocate_buffer(2), ({ })), query(), counter,
                      typeof(ints), typeof(nested), undefinedp(map["none"]) }); }
