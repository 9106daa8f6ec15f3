// The debug log: every diagnostic goes to the log file in the log directory
// and is echoed to stderr. The first message of a run empties the file.
#pragma once

void debug_message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void debug_message_text(const char *text);
// Logs a failed system call: "System Error: <what>:<error text>", with the
// file name between them when `file` is not null. Reads errno.
void debug_perror(const char *what, const char *file);
