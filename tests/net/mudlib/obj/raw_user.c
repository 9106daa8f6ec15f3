// The object of an ascii or binary port connection: it echoes each line or
// block that process_input receives.

mixed process_input(mixed line) {
    if (bufferp(line)) write("<" + sizeof(line) + " bytes: " + read_buffer(line) + ">\n");
    else write("<" + line + ">\n");
    return 1;
}
