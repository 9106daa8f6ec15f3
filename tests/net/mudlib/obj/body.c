// The object an exec moves a user's connection to (not living): it answers
// every line, and "ask" starts an input_to.

mixed process_input(string line) {
    if (line == "ask") {
        write("asked " + input_to("answer") + "\n");
        return 1;
    }
    write("body got " + line + "\n");
    return 1;
}

// input_to works for an object that is not living.
void answer(string s) { write("answered " + s + "\n"); }

void write_prompt() { write("body> "); }
