// The debug log: every diagnostic goes to the log file in the log directory
// and is echoed to stderr. The first message of a run empties the file.
#pragma once

void debug_message(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void debug_message_text(const char *text);
