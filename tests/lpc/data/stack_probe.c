// Reports the call stack in its four forms from inside a catch and from
// inside a function pointer; the tests reach it through call_other.
mixed *stacks() { return ({ call_stack(0), call_stack(1), call_stack(2), call_stack(3) }); }

mixed *from_catch() {
    mixed *result;
    catch(result = stacks());
    return result;
}

mixed *from_pointer() {
    function f = (: stacks() :);
    return evaluate(f);
}

mixed previous(int n) { return previous_object(n); }
