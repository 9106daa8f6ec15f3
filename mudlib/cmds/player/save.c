// save: writes your player file now (it is also saved every few minutes and
// when you quit).

int main(string arg) {
    this_player()->save_player();
    write("Saved.\n");
    return 1;
}

string help() { return "save: saves your character now.\n"; }
