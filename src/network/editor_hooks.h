// What the connection layer asks of the line editor, which sits above it;
// each entry is null until the editor installs it.
#pragma once

struct interactive_t;

struct editor_hooks_t {
    // Runs one line of input in the editor of the command giver's
    // connection `ip`.
    void (*ed_cmd)(interactive_t *ip, char *line);
    // Saves the open buffer of a connection that is closing.
    void (*save_ed_buffer)(interactive_t *ip);
};
extern editor_hooks_t editor_hooks;
