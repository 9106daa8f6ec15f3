// Start-up of the object layer: the object name table, and the services it
// lends the error machinery, the compiler, the lexer and the evaluator.
#pragma once

// Builds the object name table and installs the hooks; once at start-up,
// after the shared string table.
void init_objects();
