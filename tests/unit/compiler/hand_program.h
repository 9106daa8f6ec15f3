// Builds programs by hand for tests, the way the compiler's last step does:
// own functions, inherits (every inherited slot at its natural place),
// overrides, variables, strings and line numbers, then make_program.
#pragma once
#include <string>
#include <vector>

#include "bytecode/opcodes.h"
#include "bytecode/program.h"
#include "values/stralloc.h"

struct hand_program_t {
    program_parts_t parts;

    explicit hand_program_t(const char *name) { parts.name = make_shared_string(name); }
    ~hand_program_t() {
        // Parts not handed to make_program keep their references.
        if (parts.name) free_string(parts.name);
        for (function_def_t &d : parts.functions) free_string(d.name);
        for (char *s : parts.strings) free_string(s);
        for (char *s : parts.variable_names) free_string(s);
        for (inherit_entry_t &i : parts.inherits) free_prog(i.program, true);
    }

    // Appends code and a defined function for slot (a new slot when -1).
    int define(const char *name, std::vector<unsigned char> code, int num_args = 0, int num_locals = 0,
               int slot = -1, uint16_t flags = 0) {
        function_def_t d{};
        d.name = make_shared_string(name);
        d.address = static_cast<uint16_t>(parts.code.size());
        parts.code.insert(parts.code.end(), code.begin(), code.end());
        function_slot_t s{};
        s.def.num_args = static_cast<uint8_t>(num_args);
        s.def.num_locals = static_cast<uint8_t>(num_locals);
        s.def.definition = static_cast<uint16_t>(parts.functions.size());
        if (slot < 0) {
            slot = static_cast<int>(parts.slots.size());
            parts.slots.push_back(s);
            parts.flags.push_back(flags);
        } else {
            parts.slots[slot] = s;
            parts.flags[slot] = flags;
        }
        d.slot = static_cast<uint16_t>(slot);
        parts.functions.push_back(d);
        return slot;
    }

    // Inherits prog: its slots follow, each referring to itself in prog.
    void inherit(program_t *prog, uint16_t modifiers = 0) {
        inherit_entry_t e{};
        e.program = reference_prog(prog, "inheritance");
        e.function_offset = static_cast<uint16_t>(parts.slots.size());
        e.variable_offset = static_cast<uint16_t>(parts.num_variables);
        e.inherit_modifiers = modifiers;
        uint16_t index = static_cast<uint16_t>(parts.inherits.size());
        parts.inherits.push_back(e);
        for (int i = 0; i < prog->num_runtime_functions; i++) {
            function_slot_t s{};
            s.inh.inherit_index = index;
            s.inh.inherited_slot = static_cast<uint16_t>(i);
            parts.slots.push_back(s);
            parts.flags.push_back(static_cast<uint16_t>(FN_INHERITED | FN_COPIED |
                                                        (prog->function_flags[i] & ~FN_INHERITED)));
        }
        parts.num_variables += prog->num_variables;
    }

    void variable(const char *name, uint16_t type) {
        parts.variable_names.push_back(make_shared_string(name));
        parts.variable_types.push_back(type);
        parts.num_variables++;
    }

    int string(const char *text) {
        parts.strings.push_back(make_shared_string(text));
        return static_cast<int>(parts.strings.size()) - 1;
    }

    program_t *build() { return make_program(parts); }
};

// Name of the function that runtime slot `slot` of prog finally runs.
inline std::string resolved_name(program_t *prog, int slot) {
    function_target_t t = resolve_function_slot(prog, slot);
    return std::string(t.prog->name) + ":" + t.prog->defined_functions[t.definition].name;
}
