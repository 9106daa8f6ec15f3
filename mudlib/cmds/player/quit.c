// quit: saves your character and leaves the game.

int main(string arg) {
    this_player()->quit();
    return 1;
}

string help() { return "quit: saves your character and ends the connection.\n"; }
