// Sorting the string switch tables of a program's code.
#include "bytecode/switch_tables.h"

#include <algorithm>
#include <vector>

#include "bytecode/code_walk.h"
#include "bytecode/program.h"

// Walks the code and sorts each string switch table in place by key address, moving each target
// with its key and leaving other switches untouched. The keys must already be string pointers, not
// string-table indices.
void sort_string_switches(program_t *prog) {
    unsigned char *code = prog->code;
    walk_code(
        code, prog->code_size, [](size_t) {},
        [&](size_t at, size_t start, size_t end) {
            if (!switch_is_string(code[at + SWITCH_TYPE_OFFSET])) return;
            struct entry_t {
                uintptr_t key;
                uint16_t target;
            };
            std::vector<entry_t> entries;
            // Only whole entries are read, so an empty table yields none.
            for (size_t p = start; p + SWITCH_STRING_ENTRY_SIZE <= end; p += SWITCH_STRING_ENTRY_SIZE)
                entries.push_back({load_pointer_key(code + p), load_short(code + p + SWITCH_STRING_KEY_SIZE)});
            std::sort(entries.begin(), entries.end(), [](const entry_t &a, const entry_t &b) { return a.key < b.key; });
            size_t p = start;
            // Writes back as many entries as were read, so the table keeps its extent.
            for (const entry_t &e : entries) {
                store_pointer_key(code + p, e.key);
                store_short(code + p + SWITCH_STRING_KEY_SIZE, e.target);
                p += SWITCH_STRING_ENTRY_SIZE;
            }
        });
}
