// Emission of instructions into the current code area: operands, grouped
// pushes, forward-branch patching and the address-to-line records.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytecode/program.h"

// Current offset in the code area being written.
size_t code_here();
void ins_byte(int b);
void ins_short(int s);
void ins_int(int32_t i);
void ins_real(float f);
// Rewrites the short at `pos` in the current area.
void upd_short(size_t pos, int value);
void upd_byte(size_t pos, int value);
// Writes a byte operand; values beyond 255 are a compile error.
void ins_byte_operand(int value, const char *what);

// Pushes that may join a grouped push.
void ins_push_local(int index);
void ins_push_global(int index);
void ins_push_number(int32_t n);
void ins_push_string(int index);
// Ends a grouped push; called wherever the next address is a jump target.
void end_push_group();

// Forward branch: emits opcode and a placeholder; returns the operand's position.
size_t ins_forward_branch(int op);
// Points the forward branch whose operand is at `pos` to the current address.
void patch_branch(size_t pos);
// Backward branch to `target`.
void ins_backward_branch(int op, size_t target);
// Marks the current address as a jump target and returns it.
size_t jump_target();

// Line records of the main code area.
void reset_line_records();
void switch_to_line(int line);
void end_line_records_now();
std::vector<line_piece_t> &line_pieces_now();
void add_line_piece(int bytes, int line);
