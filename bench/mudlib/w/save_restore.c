// save_object of a player-sized object (50 variables, nested mappings) and
// restore_object of the file into a second one, 300 times. The result adds
// up the file sizes and what the restored object reports.
#define FILE "/save/player"

int run(int short_mode) {
    int n = short_mode ? 5 : 300;
    int i, total;
    object player = clone_object("/obj/player"), copy = clone_object("/obj/player");
    for (i = 0; i < n; i++) {
        player->set_level(i);
        player->save_me(FILE);
        copy->restore_me(FILE);
        total += file_size(FILE + ".o") + copy->query_level() + copy->query_skill_count();
    }
    return total;
}
