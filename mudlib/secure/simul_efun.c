// Simulated efuns of the demo mudlib.

// The file name of an object without its clone number.
string base_name(object ob) {
    string name = file_name(ob);
    for (int i = 0; i < sizeof(name); i++)
        if (name[i] == '#') return name[0..i - 1];
    return name;
}
