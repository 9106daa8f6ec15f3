/* Creates, moves, queries, shadows and destructs objects, with this object as the one moved and
   destructed. */
object *made = ({ });
void create() { made += ({ this_object() }); }
mixed f() {
    object o = clone_object("/data/plain");
    object p = new("/data/plain");
    o->set_name("x");
    /* Moves this object into o; p is never moved, so environment(p) == o is false. */
    move_object(o);
    return ({ file_name(o), environment(p) == o, all_inventory(o), present(p, o), o->no_such_function(1, 2),
              call_other(({ o, p }), "query"), function_exists("create", o), inherit_list(o), sizeof(children("/data/plain")) });
}
void g() { destruct(this_object()); }
mixed h() { object ob = load_object("/fuzz_input"); return ob == this_object(); }
/* The call-out is still pending when looked up; once it runs, g destructs this object. */
mixed k() { call_out("g", 0); set_heart_beat(1); return find_call_out("g"); }
mixed sh() { object s = clone_object("/data/shadow_lib"); return catch(shadow(this_object(), 1)); }
