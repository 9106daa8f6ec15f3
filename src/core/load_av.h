// The two load averages: user commands per second and compiled lines per
// second, each decaying over about 900 seconds and updated only when a new
// command or compilation arrives.
#pragma once

extern double load_av;
extern double compile_av;

// Fills the decay table (start-up).
void init_load_av();
// Counts one user command.
void update_load_av();
// Counts the lines of one compiled file.
void update_compile_av(int lines);
// "%.2f cmds/s, %.2f comp lines/s" in a static buffer valid until the next call.
const char *query_load_av();
