// Calls another object and reports who called whom.
mixed relay(object target, string fn, mixed arg) { return call_other(target, fn, arg); }
object who_called() { return previous_object(); }
mixed *callers(int n) { return ({ previous_object(n) }); }
object *all_callers() { return all_previous_objects(); }
mixed destruct_then_call(object target, string fn) {
    destruct(this_object());
    return call_other(target, fn);
}
