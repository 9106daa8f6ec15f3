// help: the list of commands, or what one command does.

// The command names in a folder of command files.
static string *commands_in(string dir) {
    string *names = ({ });
    // The range drops the last two characters: drop.c becomes drop.
    foreach (string file in get_dir(dir + "*.c")) names += ({ file[0..<3] });
    return names;
}

int main(string arg) {
    object me = this_player();
    string text;
    if (arg) {
        // The argument becomes part of a file path below, so whatever is_word rejects stops here.
        if (!is_word(arg)) {
            write("There is no command called " + arg + ".\n");
            return 1;
        }
        // The wizard folder comes first, so its command wins if both folders have the name. Other
        // players get the same answer for a wizard command as for an unknown one.
        foreach (string dir in me->query_wizard() ? ({ WIZARD_CMDS, PLAYER_CMDS }) : ({ PLAYER_CMDS }))
            if (file_size(dir + arg + ".c") > 0) {
                write((dir + arg)->help());
                return 1;
            }
        write("There is no command called " + arg + ".\n");
        return 1;
    }
    text = "Commands: " + implode(commands_in(PLAYER_CMDS), ", ") + ".\n";
    if (me->query_wizard()) text += "Wizard commands: " + implode(commands_in(WIZARD_CMDS), ", ") + ".\n";
    text += "Walk with the exits a room shows (north, or n for short).\n"
            "'help <command>' tells more about one command.\n";
    write(text);
    return 1;
}

string help() { return "help: lists the commands.\nhelp <command>: tells what one command does.\n"; }
