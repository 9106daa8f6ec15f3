// inventory: what you carry.

int main(string arg) {
    string *names = ({ });
    foreach (object ob in all_inventory(this_player())) names += ({ (string)ob->short() });
    // Tested by size because an empty array still counts as true in LPC.
    write(sizeof(names) ? "You carry " + list_words(names) + ".\n" : "You carry nothing.\n");
    return 1;
}

string help() { return "inventory (or i): lists what you carry.\n"; }
