// The code generator: turns function trees and variable initialisers into
// byte code in the compiler's code areas, with grouped pushes, branches,
// loops, switch tables and the address-to-line records.
#pragma once
#include <vector>

#include "bytecode/program.h"
#include "compiler/compiler.h"
#include "compiler/trees.h"

// Per-compilation state of the generator.
void init_generator();
void release_generator();

// Generates a function body; sets the address of defined-function `record`.
// Nothing is generated once errors have been counted.
void generate_function(int record, parse_node_t *tree);
// Generates a variable initialiser into the initialiser area.
void generate_initializer(parse_node_t *tree);
// Appends the call of an inherited program's initialiser.
void generate_inherited_init_call(int inherit_index, int slot);
// Ends the initialiser code with its return.
void finish_initializer();
// Moves the initialiser code to the end of the main code, recording it
// under absolute line `line`.
void append_initializer_code(int line);

// Switch tables and case labels.
int add_switch_table(const std::vector<case_label_t> &labels);
int new_label_id();

// Line records: closes the last piece; the pieces of the main code.
void end_line_records();
const std::vector<line_piece_t> &line_pieces();
