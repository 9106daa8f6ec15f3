// Walking a code block instruction by instruction: the size of each
// instruction and the switch tables that sit between instructions. Used by
// the disassembler and by everything that rewrites tables inside code.
#pragma once
#include <cstddef>
#include <vector>

#include "bytecode/bytecode.h"

// Size of the instruction at pc including its operands (a switch counts its
// 8-byte header, a function constructor its header without the embedded
// body); 0 for an opcode that cannot occur or an instruction running past end.
int instruction_size(const unsigned char *pc, const unsigned char *end);

// Visits the instructions of code[0..size) in order, calling
// on_instruction(pos) for each and on_table(switch_pos, start, end) when
// the walk reaches a switch table, which it then steps over. Returns false,
// having stopped, at an invalid instruction or a table outside the code.
template <typename OnInstruction, typename OnTable>
bool walk_code(const unsigned char *code, size_t size, OnInstruction on_instruction, OnTable on_table) {
    struct pending_t {
        size_t at, start, end;
    };
    std::vector<pending_t> tables;
    size_t pos = 0;
    while (pos < size) {
        bool stepped = false;
        for (size_t i = 0; i < tables.size(); i++)
            if (tables[i].start == pos) {
                pending_t t = tables[i];
                tables.erase(tables.begin() + static_cast<long>(i));
                on_table(t.at, t.start, t.end);
                pos = t.end;
                stepped = true;
                break;
            }
        if (stepped) continue;
        int n = instruction_size(code + pos, code + size);
        if (!n) return false;
        if (code[pos] == F_SWITCH) {
            size_t start = load_short(code + pos + SWITCH_TABLE_OFFSET);
            size_t end = load_short(code + pos + SWITCH_END_OFFSET);
            if (start < pos + SWITCH_CASES_OFFSET || end < start || end > size) return false;
            tables.push_back({pos, start, end});
        }
        on_instruction(pos);
        pos += static_cast<size_t>(n);
    }
    return tables.empty();
}
