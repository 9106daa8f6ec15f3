// say: speaks to everyone in the room.

int main(string arg) {
    if (!arg) {
        write("Say what?\n");
        return 1;
    }
    write("You say: " + arg + "\n");
    say(this_player()->query_name() + " says: " + arg + "\n");
    return 1;
}

string help() { return "say <text>, or '<text>: says something to everyone in the room.\n"; }
