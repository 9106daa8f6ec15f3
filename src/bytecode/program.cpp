// Programs: assembling the block from the compiler's parts (function sort,
// slot compression, table layout), reference counting and release, slot
// resolution through inherits, variable names and line lookup.
#include "bytecode/program.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>

#include "bytecode/bytecode.h"
#include "bytecode/opcodes.h"
#include "bytecode/switch_tables.h"
#include "core/check.h"
#include "core/error.h"
#include "core/xalloc.h"
#include "values/stralloc.h"

// Turns the compiler's collected parts into one contiguous block and later answers questions from
// it. make_program sorts the functions, squeezes the slot table, lays out the tables and copies
// them in; find_func_entry and resolve_function_slot undo the squeezing, following inherits down
// to a definition. Line numbers live in a separate allocation that may be absent until a hook
// supplies it. A block stays alive while its ordinary or its functional reference count is above
// zero, and its release gives back the strings and inherited programs it holds.
int total_num_prog_blocks;
long total_prog_block_size;
// Incremented before use, so the first program built gets id 1.
uint32_t last_program_id;
// A true result promises that file_table and line_table are set again: find_line reads both
// straight after the call.
bool (*load_line_numbers_hook)(program_t *prog);
void (*remove_line_swap_hook)(program_t *prog);

// The name is a permanent counted string (count 0), as program names are
// counted strings that traces and error mappings take references to.
static struct {
    // The characters must follow the header directly, since the string is passed around as a
    // pointer to its text and the header is found just before it. The assertion below rejects
    // padding between the two.
    str_header_t hdr;
    char text[sizeof "<function>"];
} placeholder_name = {{sizeof "<function>" - 1, 0}, "<function>"};
static_assert(offsetof(decltype(placeholder_name), text) == sizeof(str_header_t));
static unsigned char placeholder_code[] = {F_RETURN};
// Starts with a reference of its own, so balanced reference and free calls never bring it to zero;
// it is static storage and must not reach free(). find_line recognises it by address.
program_t placeholder_program = [] {
    program_t p = NULL_program;
    p.name = placeholder_name.text;
    p.code = placeholder_code;
    p.code_size = sizeof placeholder_code;
    p.ref_count = 1;
    p.heart_beat_index = -1;
    p.line_swap_position = -1;
    return p;
}();

// Tables of the block start on this boundary (some hold pointers).
constexpr size_t TABLE_ALIGN = 8;
// Header words of a line-number block: its size, then the records' offset.
constexpr int LINE_BLOCK_HEADER_WORDS = 2;
// One byte for the number of code bytes covered, then two for the absolute line.
constexpr int LINE_RECORD_SIZE = 3;

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, while 0 and 16 stay unchanged.
static size_t align_up(size_t n) { return (n + TABLE_ALIGN - 1) & ~(TABLE_ALIGN - 1); }

program_t *reference_prog(program_t *prog, const char *where) {
    (void)where;
    prog->ref_count++;
    return prog;
}

// Gives back only the block and its share of the totals. Strings, inherits and the line table must
// be dealt with beforehand, because the pointers to them go with the block.
static void release_block(program_t *prog) {
    total_num_prog_blocks--;
    total_prog_block_size -= prog->total_size;
    free(prog);
}

// While functional references remain, the program is kept whole even at ref_count 0, and
// free_functional_ref finishes the job. With free_contents false the strings and inherited
// programs keep the references this program held.
void free_prog(program_t *prog, bool free_contents) {
    ORVEX_ASSERT(prog->ref_count > 0);
    if (--prog->ref_count > 0 || prog->functional_ref_count > 0) return;
    if (free_contents) deallocate_program(prog);
    else release_block(prog);
}

void add_functional_ref(program_t *prog) { prog->functional_ref_count++; }

// Mirror of free_prog: whichever of the two counts reaches zero last triggers the release, here
// always with the contents.
void free_functional_ref(program_t *prog) {
    ORVEX_ASSERT(prog->functional_ref_count > 0);
    if (--prog->functional_ref_count > 0 || prog->ref_count > 0) return;
    deallocate_program(prog);
}

// Gives up each reference the tables own, then the block itself. Freeing an inherit may recurse
// through a whole chain of programs whose last user this was. line_table needs no free of its own,
// as it points into file_table.
void deallocate_program(program_t *prog) {
    for (int i = 0; i < prog->num_defined_functions; i++) free_string(prog->defined_functions[i].name);
    for (int i = 0; i < prog->num_strings; i++) free_string(prog->strings[i]);
    for (int i = 0; i < prog->num_own_variables; i++) free_string(prog->variable_names[i]);
    for (int i = 0; i < prog->num_inherits; i++) free_prog(prog->inherits[i].program, true);
    free_string(prog->name);
    if (prog->line_swap_position != -1 && remove_line_swap_hook) remove_line_swap_hook(prog);
    free(prog->file_table);
    release_block(prog);
}

// Index of the last inherit whose function_offset is at most slot.
static int inherit_of_slot(const inherit_entry_t *inherits, int num_inherits, int slot) {
    // Needs offsets in ascending order. With no inherits the answer is also 0, so callers must not
    // index an empty table with it. Among equal offsets the last wins, which skips inherits that
    // contribute no functions: offsets 0, 5, 5, 9 and slot 6 give index 2.
    if (num_inherits < 2) return 0;
    int lo = 0, hi = num_inherits - 1;
    while (lo < hi) {
        // Rounding up makes mid greater than lo, so that lo = mid always advances; rounding down
        // would loop forever when hi is lo + 1.
        int mid = (lo + hi + 1) / 2;
        if (inherits[mid].function_offset <= slot) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// Reverses compress_slots. Slots from first_defined on are stored without gaps, those in the
// indexed range go through a byte that names their entry, and the rest are recomputed from the
// inherit table.
function_slot_t find_func_entry(const program_t *prog, int slot) {
    const slot_index_t *index = prog->slot_index;
    // num_unstored is first_defined less the entries stored ahead of it. With first_defined 5 and
    // one earlier entry it is 4, so slot 5 reads entry 1.
    if (slot >= index->first_defined) return prog->runtime_functions[slot - index->num_unstored];
    int pos = slot - index->first_indexed;
    // The difference on the right is the number of index bytes. Slots before or behind them were
    // left out because the inherit table alone places them.
    if (pos >= 0 && pos < index->first_defined - index->num_unindexed) {
        uint8_t stored = slot_index_bytes(index)[pos];
        if (stored != SLOT_NOT_STORED) return prog->runtime_functions[stored];
    }
    function_slot_t s;
    int i = inherit_of_slot(prog->inherits, prog->num_inherits, slot);
    s.inh.inherit_index = static_cast<uint16_t>(i);
    s.inh.inherited_slot = static_cast<uint16_t>(slot - prog->inherits[i].function_offset);
    return s;
}

// Descends one inherit per round until the slot is defined in the program at hand. The offsets add
// up along the way, so they are relative to the program the search began with. The result takes no
// reference on the program it names.
function_target_t resolve_function_slot(program_t *prog, int slot) {
    function_target_t t{};
    for (;;) {
        function_slot_t s = find_func_entry(prog, slot);
        // Chooses which member of the slot entry is valid. A slot without this flag is never left
        // out by compress_slots, so its entry is a stored definition and not a recomputed inherit.
        if (!(prog->function_flags[slot] & FN_INHERITED)) {
            t.prog = prog;
            t.definition = s.def.definition;
            t.num_args = s.def.num_args;
            t.num_locals = s.def.num_locals;
            return t;
        }
        const inherit_entry_t &inh = prog->inherits[s.inh.inherit_index];
        t.function_offset += inh.function_offset;
        t.variable_offset += inh.variable_offset;
        prog = inh.program;
        slot = s.inh.inherited_slot;
    }
}

// Ordinary names come first, names starting with '#' next and displaced functions last, which lets
// sort_defined_functions cut the displaced ones off as a tail.
static int name_group(const char *name, uint16_t address) {
    if (address == ADDRESS_DISPLACED) return 2;
    return name[0] == '#' ? 1 : 0;
}

// Within a group the order is that of the string addresses, not of the text. Shared strings have
// one address per text, so this is enough for a binary search, but the order has no alphabetical
// meaning.
static bool function_before(const char *a_name, uint16_t a_address, const char *b_name, uint16_t b_address) {
    int ga = name_group(a_name, a_address), gb = name_group(b_name, b_address);
    if (ga != gb) return ga < gb;
    return reinterpret_cast<uintptr_t>(a_name) < reinterpret_cast<uintptr_t>(b_name);
}

// The name must be the shared string itself: a copy with equal text has another address and yields
// -1. The search relies on the order left by sort_defined_functions.
int find_defined_function(const program_t *prog, const char *shared_name) {
    const function_def_t *defs = prog->defined_functions;
    int lo = 0, hi = prog->num_defined_functions;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (defs[mid].name == shared_name) return mid;
        // Address 0 keeps the wanted name out of the displaced group, so its group depends on its
        // first character alone.
        if (function_before(defs[mid].name, defs[mid].address, shared_name, 0)) lo = mid + 1;
        else hi = mid;
    }
    return -1;
}

char *variable_name(const program_t *prog, int slot) {
    uint16_t type;
    return variable_name_and_type(prog, slot, &type);
}

// A program's own variables follow all inherited ones. With A at offset 0 holding 3 variables and
// B at offset 3 holding 2, slot 4 is B's variable 1 and slot 6 is the program's own variable 1.
// The returned name is borrowed; no reference is added.
char *variable_name_and_type(const program_t *prog, int slot, uint16_t *type) {
    while (prog->num_inherits) {
        const inherit_entry_t &last = prog->inherits[prog->num_inherits - 1];
        int inherited_end = last.variable_offset + last.program->num_variables;
        if (slot >= inherited_end) {
            slot -= inherited_end;
            break;
        }
        // The backward scan picks the last inherit starting at or before the slot, so an inherit
        // without variables gives way to a later one at the same offset.
        int i = prog->num_inherits - 1;
        while (i > 0 && prog->inherits[i].variable_offset > slot) i--;
        slot -= prog->inherits[i].variable_offset;
        prog = prog->inherits[i].program;
    }
    *type = prog->variable_types[slot];
    return prog->variable_names[slot];
}

// Line-number blocks. Word 0: size in bytes; word 1: offset of the records
// in words; from word 2, (line_count, file_number) runs.
static int line_block_size(const unsigned char *block) { return load_short(block); }
// The stored offset counts 16-bit words, hence the doubling to bytes.
static int line_records_offset(const unsigned char *block) { return 2 * load_short(block + 2); }

void translate_absolute_line(int absolute_line, const unsigned char *line_block, int *file_number, int *line) {
    const unsigned char *first = line_block + 2 * LINE_BLOCK_HEADER_WORDS;
    const unsigned char *end = line_block + line_records_offset(line_block);
    // Without runs the line passes through unchanged, and file number 0 makes find_line report the
    // program's own name.
    if (first >= end) {
        *file_number = 0;
        *line = absolute_line;
        return;
    }
    const unsigned char *run = first;
    // A line equal to the run's count is still in that run, as lines count from 1. The last run
    // takes whatever lies beyond the total.
    while (run + 4 < end && load_short(run) < absolute_line) {
        absolute_line -= load_short(run);
        run += 4;
    }
    int file = load_short(run + 2);
    // A file interrupted by an include has several runs, so its earlier ones are added back.
    for (const unsigned char *r = first; r < run; r += 4)
        if (load_short(r + 2) == file) absolute_line += load_short(r);
    *file_number = file;
    *line = absolute_line;
}

// On any status other than LINE_FOUND, file and line are left unset.
line_status_t find_line(program_t *prog, const unsigned char *pc, const char **file, int *line) {
    if (!prog) return LINE_NO_PROGRAM;
    if (prog == &placeholder_program) return LINE_INTERNAL;
    if (!prog->file_table && !(load_line_numbers_hook && load_line_numbers_hook(prog))) return LINE_UNAVAILABLE;
    const unsigned char *block = prog->file_table;
    const unsigned char *rec = prog->line_table;
    const unsigned char *end = block + line_block_size(block);
    if (rec + LINE_RECORD_SIZE > end) return LINE_UNAVAILABLE;
    long offset = pc - prog->code;
    // An offset equal to the record's count stays in that record, so a pc just past an instruction
    // still gets that instruction's line. With records of 10 and 4 bytes, offset 10 falls in the
    // first and 11 in the second. Offsets past the end use the last record.
    while (rec + 2 * LINE_RECORD_SIZE <= end && rec[0] < offset) {
        offset -= rec[0];
        rec += LINE_RECORD_SIZE;
    }
    int absolute = static_cast<int16_t>(load_short(rec + 1));
    int file_number;
    // File numbers are 1-based indexes into the program's strings; 0 or a number out of range
    // falls back to the program name.
    translate_absolute_line(absolute, block, &file_number, line);
    *file = file_number >= 1 && file_number <= prog->num_strings ? prog->strings[file_number - 1] : prog->name;
    return LINE_FOUND;
}

// Encodes the format that find_line and translate_absolute_line read. Returns false when a value
// exceeds its limit, and then leaves out untouched because the block is built in a local vector.
bool make_line_block(const std::vector<line_run_t> &runs, const std::vector<line_piece_t> &pieces,
                     std::vector<unsigned char> &out) {
    std::vector<unsigned char> b(2 * LINE_BLOCK_HEADER_WORDS + 4 * runs.size());
    for (size_t i = 0; i < runs.size(); i++) {
        if (runs[i].line_count > 0xFFFF || runs[i].file_number > 0xFFFF) return false;
        store_short(&b[4 + 4 * i], static_cast<uint16_t>(runs[i].line_count));
        store_short(&b[6 + 4 * i], static_cast<uint16_t>(runs[i].file_number));
    }
    for (const line_piece_t &p : pieces) {
        if (p.absolute_line > MAX_ABSOLUTE_LINE) return false;
        // The count has one byte, so a long piece becomes several records with the same line:
        // MAX_LINE_PIECE + 10 bytes give a full record and one of 10. A piece of no bytes gives
        // none.
        for (int left = p.byte_count; left > 0; left -= MAX_LINE_PIECE) {
            unsigned char rec[LINE_RECORD_SIZE];
            rec[0] = static_cast<unsigned char>(std::min(left, MAX_LINE_PIECE));
            store_short(rec + 1, static_cast<uint16_t>(p.absolute_line));
            b.insert(b.end(), rec, rec + LINE_RECORD_SIZE);
            if (b.size() > MAX_LINE_BLOCK_SIZE) return false;
        }
    }
    store_short(&b[0], static_cast<uint16_t>(b.size()));
    // In words: two for the header and two per run. Three runs give 8, so the records begin at
    // byte 16.
    store_short(&b[2], static_cast<uint16_t>(LINE_BLOCK_HEADER_WORDS + 2 * runs.size()));
    out.swap(b);
    return true;
}

// Returns the first limit exceeded, or null. make_program narrows these counts to 16 bits without
// testing them, so this has to be asked beforehand.
const char *program_limit_error(const program_counts_t &c) {
    if (c.code_size > MAX_CODE_SIZE) return "Program too large: more than 65535 bytes of code";
    if (c.num_variables > MAX_BYTE_INDEXED) return "Too many global variables (at most 256)";
    if (c.num_inherits > MAX_BYTE_INDEXED) return "Too many inherited programs (at most 256)";
    if (c.num_classes > MAX_PROGRAM_CLASSES) return "Too many classes (at most 32)";
    if (c.num_strings > MAX_SHORT_INDEXED) return "Too many string constants";
    if (c.num_runtime_functions > MAX_SHORT_INDEXED || c.num_defined_functions > MAX_SHORT_INDEXED)
        return "Too many functions";
    return nullptr;
}

// Sorts for find_defined_function and drops displaced functions. Definition indexes change, so the
// slots and the argument type starts are renumbered in step; leaving either out would tie
// functions to the wrong entries.
void sort_defined_functions(program_parts_t &parts) {
    std::vector<function_def_t> &f = parts.functions;
    // Sorting indexes instead of entries keeps the old positions, from which new_index is built.
    // If old entries 0 and 1 trade places, new_index is {1, 0} and a slot naming definition 0 then
    // names 1.
    std::vector<int> order(f.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return function_before(f[a].name, f[a].address, f[b].name, f[b].address);
    });
    size_t kept = 0;
    while (kept < order.size() && f[order[kept]].address != ADDRESS_DISPLACED) kept++;
    std::vector<uint16_t> new_index(f.size(), ADDRESS_DISPLACED);
    std::vector<function_def_t> sorted;
    std::vector<uint16_t> starts;
    for (size_t i = 0; i < order.size(); i++) {
        const function_def_t &d = f[order[i]];
        if (i >= kept) {
            // The dropped entry held a reference to its name, and no table will carry it on to
            // deallocate_program.
            free_string(d.name);
            continue;
        }
        new_index[order[i]] = static_cast<uint16_t>(i);
        sorted.push_back(d);
        if (parts.save_types) starts.push_back(parts.argument_type_start[order[i]]);
    }
    for (size_t s = 0; s < parts.slots.size(); s++) {
        // Such a slot holds an inherit index and a slot number, which must not be renumbered as a
        // definition.
        if (parts.flags[s] & FN_INHERITED) continue;
        uint16_t &def = parts.slots[s].def.definition;
        if (def < new_index.size()) def = new_index[def];
    }
    f.swap(sorted);
    if (parts.save_types) parts.argument_type_start.swap(starts);
}

// Drops the entries find_func_entry can recompute. If only slots 2, 5 and 6 of seven are not
// natural, first_defined is 5, first_indexed is 2, the index is the single byte 0, and the entries
// kept are those of 2, 5 and 6; num_unindexed and num_unstored are both 4.
compressed_slots_t compress_slots(const std::vector<function_slot_t> &slots, const std::vector<uint16_t> &flags,
                                  const std::vector<inherit_entry_t> &inherits) {
    int n = static_cast<int>(slots.size());
    // A slot is natural when it is inherited and lies where the inherit
    // table alone would place it, so it can be recomputed and is not kept.
    auto natural = [&](int s) {
        // The empty test must come first, since inherit_of_slot answers 0 even when there is no
        // inherit to look at.
        if (!(flags[s] & FN_INHERITED) || inherits.empty()) return false;
        int i = inherit_of_slot(inherits.data(), static_cast<int>(inherits.size()), s);
        return slots[s].inh.inherit_index == i && s == inherits[i].function_offset + slots[s].inh.inherited_slot;
    };
    compressed_slots_t c{};
    // Becomes the slot after the last natural one; everything from there on needs storing, so
    // index bytes would be wasted on it.
    int first_defined = 0;
    for (int s = n - 1; s >= 0; s--)
        if (natural(s)) {
            first_defined = s + 1;
            break;
        }
    // Natural slots at both ends of the remaining range are trimmed, leaving index bytes only
    // between the first and the last slot that must be stored.
    int first_indexed = 0;
    while (first_indexed < first_defined && natural(first_indexed)) first_indexed++;
    int last = first_defined - 1;
    while (last >= first_indexed && natural(last)) last--;
    int stored_count = 0;
    for (int s = first_indexed; s <= last; s++) {
        if (natural(s)) {
            c.index.push_back(SLOT_NOT_STORED);
            continue;
        }
        // The next entry number would equal the marker for slots not stored. The index ends here
        // instead, and all later slots are stored directly, natural ones included.
        if (stored_count == SLOT_NOT_STORED) {
            first_defined = s;
            break;
        }
        c.index.push_back(static_cast<uint8_t>(stored_count++));
        c.stored.push_back(slots[s]);
    }
    for (int s = first_defined; s < n; s++) c.stored.push_back(slots[s]);
    c.header.first_defined = static_cast<uint16_t>(first_defined);
    c.header.first_indexed = static_cast<uint16_t>(first_indexed);
    c.header.num_unindexed = static_cast<uint16_t>(first_defined - static_cast<int>(c.index.size()));
    c.header.num_unstored = static_cast<uint16_t>(first_defined - stored_count);
    return c;
}

// Copies a vector into the block at offset `at`, returning the table start
// (null for an empty table).
template <typename T>
static T *place(char *block, size_t at, const std::vector<T> &v) {
    // Where a table's address must exist even if it is empty, make_program sets the pointer itself
    // and ignores this result.
    if (v.empty()) return nullptr;
    T *dst = reinterpret_cast<T *>(block + at);
    // A plain byte copy: references held by the elements move to the block without being counted
    // again.
    memcpy(static_cast<void *>(dst), v.data(), v.size() * sizeof(T));
    return dst;
}

template <typename T>
static size_t table_bytes(const std::vector<T> &v) {
    return align_up(v.size() * sizeof(T));
}

// Takes each section as the distance between neighbouring table starts, so it depends on the
// layout order in make_program. The slot index and flags count under runtime_functions, and the
// class members under classes. Code is reported without its padding, so the sections can add up to
// less than the total. The separate line block is not included.
program_sizes_t program_sizes(const program_t *prog) {
    const char *block = reinterpret_cast<const char *>(prog);
    auto at = [block](const void *table) { return size_t(static_cast<const char *>(table) - block); };
    size_t total = size_t(prog->total_size);
    size_t code_at = at(prog->code);
    size_t defs_at = code_at + align_up(prog->code_size);
    size_t runtime_at = at(prog->runtime_functions);
    // Without saved types this start coincides with the next table's, which makes that section 0
    // and leaves defined_functions correct.
    size_t types_at = prog->argument_types ? at(prog->argument_types) : runtime_at;
    size_t classes_at = at(prog->classes), strings_at = at(prog->strings);
    size_t names_at = at(prog->variable_names);
    size_t inherits_at = prog->inherits ? at(prog->inherits) : total;
    program_sizes_t s;
    s.header = code_at;
    s.code = prog->code_size;
    s.defined_functions = types_at - defs_at;
    s.argument_types = runtime_at - types_at;
    s.runtime_functions = classes_at - runtime_at;
    s.classes = strings_at - classes_at;
    s.strings = names_at - strings_at;
    s.variables = inherits_at - names_at;
    s.inherits = total - inherits_at;
    s.total = total;
    return s;
}

// Consumes parts and returns a program with one reference, owned by the caller. Offsets are
// computed first, so a single allocation can hold everything; the same offsets then drive the
// copying. A new table has to be added to both halves.
program_t *make_program(program_parts_t &parts) {
    sort_defined_functions(parts);
    // Must follow the sort, because the slot entries copied here carry the definition indexes it
    // rewrote.
    compressed_slots_t c = compress_slots(parts.slots, parts.flags, parts.inherits);

    size_t at = align_up(sizeof(program_t));
    size_t code_at = at;
    at += align_up(parts.code.size());
    size_t defs_at = at;
    at += table_bytes(parts.functions);
    size_t arg_types_at = at, arg_starts_at = at;
    if (parts.save_types) {
        at += table_bytes(parts.argument_types);
        arg_starts_at = at;
        at += table_bytes(parts.argument_type_start);
    }
    size_t runtime_at = at;
    at += table_bytes(c.stored);
    size_t index_at = at;
    // The index bytes directly follow their header, where slot_index_bytes looks for them, so the
    // two are rounded up together.
    at += align_up(sizeof(slot_index_t) + c.index.size());
    size_t flags_at = at;
    at += table_bytes(parts.flags);
    size_t classes_at = at;
    at += table_bytes(parts.classes);
    size_t members_at = at;
    at += table_bytes(parts.class_members);
    size_t strings_at = at;
    at += table_bytes(parts.strings);
    size_t var_names_at = at;
    at += table_bytes(parts.variable_names);
    size_t var_types_at = at;
    at += table_bytes(parts.variable_types);
    size_t inherits_at = at;
    at += table_bytes(parts.inherits);

    char *block = static_cast<char *>(xalloc(at));
    memset(block, 0, at);
    program_t *p = new (block) program_t(NULL_program);
    p->name = parts.name;
    p->ref_count = 1;
    p->id_number = ++last_program_id;
    p->line_swap_position = -1;
    p->total_size = static_cast<int32_t>(at);
    p->heart_beat_index = parts.heart_beat_index;

    p->code = reinterpret_cast<unsigned char *>(block + code_at);
    if (!parts.code.empty()) memcpy(p->code, parts.code.data(), parts.code.size());
    p->defined_functions = place(block, defs_at, parts.functions);
    if (parts.save_types) {
        // Set even if the table is empty: program_sizes takes a non-null pointer as the sign that
        // types were saved.
        p->argument_types = reinterpret_cast<uint16_t *>(block + arg_types_at);
        place(block, arg_types_at, parts.argument_types);
        p->argument_type_start = reinterpret_cast<uint16_t *>(block + arg_starts_at);
        place(block, arg_starts_at, parts.argument_type_start);
    }
    // Assigned directly, not from place, which gives null for an empty table; program_sizes
    // subtracts this address.
    p->runtime_functions = reinterpret_cast<function_slot_t *>(block + runtime_at);
    place(block, runtime_at, c.stored);
    p->slot_index = reinterpret_cast<slot_index_t *>(block + index_at);
    *p->slot_index = c.header;
    if (!c.index.empty()) memcpy(block + index_at + sizeof(slot_index_t), c.index.data(), c.index.size());
    p->function_flags = reinterpret_cast<uint16_t *>(block + flags_at);
    place(block, flags_at, parts.flags);
    p->classes = reinterpret_cast<class_info_t *>(block + classes_at);
    place(block, classes_at, parts.classes);
    p->class_members = reinterpret_cast<class_member_t *>(block + members_at);
    place(block, members_at, parts.class_members);
    p->strings = reinterpret_cast<char **>(block + strings_at);
    place(block, strings_at, parts.strings);
    p->variable_names = reinterpret_cast<char **>(block + var_names_at);
    place(block, var_names_at, parts.variable_names);
    p->variable_types = reinterpret_cast<uint16_t *>(block + var_types_at);
    place(block, var_types_at, parts.variable_types);
    // Null without inherits, which program_sizes reads as a section of size 0 at the end of the
    // block.
    p->inherits = place(block, inherits_at, parts.inherits);

    p->code_size = static_cast<uint16_t>(parts.code.size());
    p->num_classes = static_cast<uint16_t>(parts.classes.size());
    // Counts all slots, not just the entries that compression kept.
    p->num_runtime_functions = static_cast<uint16_t>(parts.slots.size());
    p->num_defined_functions = static_cast<uint16_t>(parts.functions.size());
    p->num_strings = static_cast<uint16_t>(parts.strings.size());
    // Includes inherited variables: variable_name_and_type adds this to an inherit's offset to
    // find where the next variables begin. num_own_variables counts only the names stored here.
    p->num_variables = static_cast<uint16_t>(parts.num_variables);
    p->num_own_variables = static_cast<uint16_t>(parts.variable_names.size());
    p->num_inherits = static_cast<uint16_t>(parts.inherits.size());

    if (!parts.line_block.empty()) {
        // Allocated apart from the block and thus not part of total_size. line_table points into
        // it, so replacing one means resetting the other.
        p->file_table = static_cast<unsigned char *>(xalloc(parts.line_block.size()));
        memcpy(p->file_table, parts.line_block.data(), parts.line_block.size());
        p->line_table = p->file_table + line_records_offset(p->file_table);
    }
    total_num_prog_blocks++;
    total_prog_block_size += p->total_size;
    // Works on the finished program, so the code and tables must already be in place.
    sort_string_switches(p);
    // The string and inherit references now belong to the block; clearing parts keeps the caller
    // from using or releasing them a second time.
    parts = program_parts_t{};
    return p;
}
