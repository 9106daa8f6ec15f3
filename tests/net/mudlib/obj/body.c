// The object an exec moves a user's connection to: it answers every line.

mixed process_input(string line) {
    write("body got " + line + "\n");
    return 1;
}

void write_prompt() { write("body> "); }
