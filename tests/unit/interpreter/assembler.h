// A tiny assembler for hand-written test code: appends opcodes and
// operands in the byte-code encoding and patches branch offsets.
#pragma once
#include <cstdint>
#include <vector>

#include "bytecode/bytecode.h"

struct assembler_t {
    std::vector<unsigned char> code;

    int here() const { return static_cast<int>(code.size()); }
    assembler_t &op(int opcode) { return byte(opcode); }
    assembler_t &byte(int v) {
        code.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    assembler_t &short_(int v) {
        code.resize(code.size() + 2);
        store_short(&code[code.size() - 2], static_cast<uint16_t>(v));
        return *this;
    }
    assembler_t &int_(int32_t v) {
        code.resize(code.size() + 4);
        store_int(&code[code.size() - 4], v);
        return *this;
    }
    assembler_t &real(float v) {
        code.resize(code.size() + 4);
        store_real(&code[code.size() - 4], v);
        return *this;
    }
    assembler_t &key(uintptr_t v) {
        code.resize(code.size() + SWITCH_STRING_KEY_SIZE);
        store_pointer_key(&code[code.size() - SWITCH_STRING_KEY_SIZE], v);
        return *this;
    }
    // A branch opcode with a placeholder; returns the operand position.
    int branch(int opcode) {
        op(opcode);
        short_(0);
        return here() - 2;
    }
    // Forward branch operand at q now reaches the current position.
    void land(int q) { store_short(&code[q], static_cast<uint16_t>(here() - q)); }
    void set_short(int at, int v) { store_short(&code[at], static_cast<uint16_t>(v)); }
    // Backward branch to target; the operand is measured from its own position.
    assembler_t &back(int opcode, int target) {
        op(opcode);
        return short_(here() - target);
    }
};
