// Creating and destructing 200,000 clones of a small object.
int run(int short_mode) {
    int n = short_mode ? 2000 : 200000;
    int i, made;
    object ob;
    for (i = 0; i < n; i++) {
        ob = clone_object("/obj/thing");
        made += ob != 0;
        destruct(ob);
    }
    return made;
}
