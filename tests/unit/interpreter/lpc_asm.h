// A small assembler for hand-written programs: functions, operands, labels
// for branches, string constants, line records, and the build into a
// program_t through the program constructor. Plus an object to run it in.
// Shared by the evaluator tests and the evaluator benchmarks.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bytecode/bytecode.h"
#include "bytecode/opcodes.h"
#include "bytecode/program.h"
#include "core/xalloc.h"
#include "objects/object.h"
#include "values/stralloc.h"

struct lpc_asm_t {
    struct function_t {
        std::string name;
        int num_args;
        int num_locals;
        uint16_t flags;
        int address;
    };
    struct fixup_t {
        size_t at;     // position of the short
        int label;
    };
    std::vector<unsigned char> code;
    std::vector<function_t> functions;
    std::vector<std::string> strings{"test.c"};  // string 0 names the source file
    std::vector<int> labels;
    std::vector<fixup_t> fixups;
    std::vector<line_piece_t> pieces;

    // Starts a function at the current position; returns its slot.
    int function(const char *name, int num_args, int num_locals, uint16_t flags = 0) {
        functions.push_back({name, num_args, num_locals, flags, int(code.size())});
        return int(functions.size()) - 1;
    }
    // Declares a function without a body.
    int undefined_function(const char *name) {
        functions.push_back({name, 0, 0, FN_UNDEFINED, 0});
        return int(functions.size()) - 1;
    }

    lpc_asm_t &op(int opcode) {
        code.push_back(uint8_t(opcode));
        return *this;
    }
    lpc_asm_t &byte(int v) {
        code.push_back(uint8_t(v));
        return *this;
    }
    lpc_asm_t &shrt(int v) {
        code.resize(code.size() + 2);
        store_short(&code[code.size() - 2], uint16_t(v));
        return *this;
    }
    lpc_asm_t &int32(int32_t v) {
        code.resize(code.size() + 4);
        store_int(&code[code.size() - 4], v);
        return *this;
    }
    lpc_asm_t &real(float v) {
        code.resize(code.size() + 4);
        store_real(&code[code.size() - 4], v);
        return *this;
    }
    lpc_asm_t &pointer_key(uintptr_t v) {
        code.resize(code.size() + SWITCH_STRING_KEY_SIZE);
        store_pointer_key(&code[code.size() - SWITCH_STRING_KEY_SIZE], v);
        return *this;
    }
    lpc_asm_t &number(int32_t v) { return op(F_NUMBER).int32(v); }
    lpc_asm_t &str(const char *s) { return op(F_SHORT_STRING).byte(string_index(s)); }
    // Calls a one-argument efun by name, or another efun with n arguments.
    lpc_asm_t &efun(const char *name, int n);

    int string_index(const char *s) {
        for (size_t i = 0; i < strings.size(); i++)
            if (strings[i] == s) return int(i);
        strings.push_back(s);
        return int(strings.size()) - 1;
    }

    int label() {
        labels.push_back(-1);
        return int(labels.size()) - 1;
    }
    lpc_asm_t &bind(int l) {
        labels[l] = int(code.size());
        return *this;
    }
    int offset_of(int l) const { return labels[l]; }
    // A forward branch operand to label l (resolved in build()).
    lpc_asm_t &forward(int l) {
        fixups.push_back({code.size(), l});
        return shrt(0);
    }
    // A backward branch operand to bound label l.
    lpc_asm_t &backward(int l) { return shrt(int(code.size()) - labels[l]); }
    // Placeholder short for an absolute code offset, filled in later.
    size_t reserve_short() {
        shrt(0);
        return code.size() - 2;
    }
    void patch_short(size_t at, int v) { store_short(&code[at], uint16_t(v)); }

    // Code from here on was produced for source line `line`.
    lpc_asm_t &line(int line) {
        pieces.push_back({0, line});
        line_starts.push_back(code.size());
        return *this;
    }

    // Builds the program; `num_globals` variable slots. The caller owns one
    // reference.
    program_t *build(const char *name, int num_globals = 0) {
        for (const fixup_t &f : fixups) store_short(&code[f.at], uint16_t(labels[f.label] - int(f.at)));
        program_parts_t parts;
        parts.name = make_shared_string(name);
        parts.code = code;
        for (size_t i = 0; i < functions.size(); i++) {
            const function_t &f = functions[i];
            function_def_t def{};
            def.name = make_shared_string(f.name.c_str());
            def.slot = uint16_t(i);
            def.address = uint16_t(f.address);
            parts.functions.push_back(def);
            function_slot_t slot{};
            slot.def.num_args = uint8_t(f.num_args);
            slot.def.num_locals = uint8_t(f.num_locals);
            slot.def.definition = uint16_t(i);
            parts.slots.push_back(slot);
            parts.flags.push_back(f.flags);
        }
        for (const std::string &s : strings) parts.strings.push_back(make_shared_string(s.c_str()));
        for (int i = 0; i < num_globals; i++) {
            std::string v = "g" + std::to_string(i);
            parts.variable_names.push_back(make_shared_string(v.c_str()));
            parts.variable_types.push_back(0);
        }
        parts.num_variables = num_globals;
        if (!pieces.empty()) {
            std::vector<line_piece_t> sized = pieces;
            int max_line = 0;
            for (size_t i = 0; i < sized.size(); i++) {
                size_t end = i + 1 < sized.size() ? line_starts[i + 1] : code.size();
                sized[i].byte_count = int(end - line_starts[i]);
                if (sized[i].absolute_line > max_line) max_line = sized[i].absolute_line;
            }
            if (line_starts[0] > 0) sized.insert(sized.begin(), {int(line_starts[0]), 1});
            std::vector<line_run_t> runs{{max_line, 1}};
            if (!make_line_block(runs, sized, parts.line_block)) {
                fprintf(stderr, "lpc_asm_t: line numbers cannot be encoded\n");
                abort();
            }
        }
        return make_program(parts);
    }

  private:
    std::vector<size_t> line_starts;
};

// A loaded object of a hand-built program (taking over the caller's
// reference to it), freed with its variables.
struct test_object_t {
    object_t *ob;

    test_object_t(program_t *prog, const char *name) {
        ob = get_empty_object(prog->num_variables);
        ob->obname = static_cast<char *>(xalloc(strlen(name) + 1));
        strcpy(ob->obname, name);
        ob->prog = prog;
    }
    ~test_object_t() {
        for (int i = 0; i < ob->prog->num_variables; i++) free_svalue(&ob->variables[i], "test object");
        ob->flags |= O_DESTRUCTED;
        free_object(ob, "test object");
    }
    svalue_t *var(int i) { return &ob->variables[i]; }
};
