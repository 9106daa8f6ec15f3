// A filter for objects(): keeps the clones of /data/lib_c.
int is_c_clone(object ob) { return clonep(ob) && file_name(ob)[0..10] == "/data/lib_c"; }
