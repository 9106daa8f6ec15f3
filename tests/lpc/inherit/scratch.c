// Scratch directories for tests that write files. A test file works in
// /scratch_<name>, which fresh_dir empties (or makes) and drop_dir removes
// again; .gitignore keeps leftovers of an interrupted run out of git.

// Removes path and, for a directory, everything in it. A symbolic link is
// removed itself, never followed.
void remove_tree(string path) {
    mixed *names;
    if (rm(path)) return;
    names = get_dir(path + "/");
    if (names)
        foreach (string name in names) remove_tree(path + "/" + name);
    rmdir(path);
}

// The empty scratch directory of `name`.
string fresh_dir(string name) {
    string dir = "/scratch_" + name;
    remove_tree(dir);
    mkdir(dir);
    return dir;
}

void drop_dir(string dir) { remove_tree(dir); }
