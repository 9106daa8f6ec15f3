// Commands from users: finding complete commands in the input buffers,
// taking one per user per turn, and running it through the editor, an
// input callback, process_input or the action parser, then the prompt.
#pragma once

struct interactive_t;

// True when ip's input buffer holds a complete command.
bool cmd_in_buf(interactive_t *ip);
// Runs the next command of the next user in the rotating scan. Returns 1
// when a user had one, 0 when none had. May call LPC code.
int process_user_command();
// Writes ip's prompt (or calls write_prompt), then GA for telnet clients,
// and flushes.
void print_prompt(interactive_t *ip);
