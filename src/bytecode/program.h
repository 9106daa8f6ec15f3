// The compiled program: one heap block holding the header and all tables,
// plus a separate line-number block. Slot resolution through inherits, the
// compressed slot index, line lookup, reference counts, and the assembly of
// a program from the parts the compiler collected.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Function flags, one 16-bit word per runtime slot. The modifier bits share
// the values of the type modifier words.
enum : uint16_t {
    FN_INHERITED = 0x0001,
    FN_UNDEFINED = 0x0002,
    FN_STRICT_TYPES = 0x0004,
    FN_PROTOTYPE = 0x0008,
    FN_COPIED = 0x0010,
    FN_ALIAS = 0x0020,
    FN_TRUE_VARARGS = 0x0040,
    MOD_HIDDEN = 0x0100,
    MOD_STATIC = 0x0200,
    MOD_NOMASK = 0x0400,
    MOD_PRIVATE = 0x0800,
    MOD_PROTECTED = 0x1000,
    MOD_PUBLIC = 0x2000,
    MOD_VARARGS = 0x4000,
};

// Address of a defined-function record displaced during compilation.
constexpr uint16_t ADDRESS_DISPLACED = 0xFFFF;
// argument_type_start of a function without recorded argument types.
constexpr uint16_t NO_ARGUMENT_TYPES = 0xFFFF;
// Index byte of a slot that is not stored.
constexpr uint8_t SLOT_NOT_STORED = 255;
// Name of the variable initializer; always the last defined function.
constexpr const char *GLOBAL_INIT_NAME = "#global_init#";

// Limits of what the format can encode.
constexpr size_t MAX_CODE_SIZE = 65535;
constexpr int MAX_ABSOLUTE_LINE = 32767;
constexpr size_t MAX_LINE_BLOCK_SIZE = 65535;
constexpr int MAX_BYTE_INDEXED = 256;  // globals, inherits: addressed by a byte operand
constexpr int MAX_PROGRAM_CLASSES = 32;
constexpr int MAX_CLASS_MEMBERS = 256;  // members: addressed by a byte operand
constexpr int MAX_SHORT_INDEXED = 65535;  // strings, runtime slots, defined functions
constexpr int MAX_LINE_PIECE = 255;       // code bytes per address-to-line record

struct function_def_t {
    char *name;  // shared string, one reference
    uint16_t return_type;
    uint16_t slot;
    uint16_t address;  // offset of the first instruction from `code`
    int32_t calls;
    int32_t total_time;
    int32_t callee_time;
};

// One runtime slot: `def` when FN_INHERITED is clear, `inh` when it is set.
struct function_slot_t {
    union {
        struct {
            uint8_t num_args;
            uint8_t num_locals;
            uint16_t definition;  // index into defined_functions
        } def;
        struct {
            uint16_t inherit_index;
            uint16_t inherited_slot;  // runtime slot in the inherited program
        } inh;
    };
};
static_assert(sizeof(function_slot_t) == 4);

// The compression header; the index bytes follow it directly.
struct slot_index_t {
    uint16_t first_defined;  // slots from here on are all stored, in order
    uint16_t first_indexed;  // first slot covered by the index bytes
    uint16_t num_unindexed;  // first_defined minus the index bytes in use
    uint16_t num_unstored;   // slots below first_defined that are not stored
};

inline const uint8_t *slot_index_bytes(const slot_index_t *index) {
    return reinterpret_cast<const uint8_t *>(index + 1);
}

struct class_info_t {
    uint16_t name;  // index into strings
    uint16_t member_count;
    uint16_t first_member;  // index into class_members
};

struct class_member_t {
    uint16_t name;  // index into strings
    uint16_t type;
};

struct program_t;

struct inherit_entry_t {
    program_t *program;  // one reference
    uint16_t function_offset;
    uint16_t variable_offset;
    uint16_t inherit_modifiers;
};

struct program_t {
    char *name;  // shared, e.g. "std/room.c"; one reference
    uint32_t ref_count;
    uint32_t functional_ref_count;
    unsigned char *code;
    uint32_t id_number;
    unsigned char *line_table;  // address-to-line records; null while swapped out
    unsigned char *file_table;  // the line-number block; null while swapped out
    int32_t line_swap_position;  // -1: never swapped
    function_def_t *defined_functions;
    uint16_t *function_flags;
    function_slot_t *runtime_functions;
    slot_index_t *slot_index;
    class_info_t *classes;
    class_member_t *class_members;
    char **strings;         // shared, one reference each
    char **variable_names;  // shared, one reference each
    uint16_t *variable_types;
    inherit_entry_t *inherits;  // null when num_inherits is 0
    int32_t total_size;
    int32_t heart_beat_index;  // -1: none
    uint16_t *argument_types;       // null without save_types
    uint16_t *argument_type_start;  // null without save_types
    uint16_t code_size;
    uint16_t num_classes;
    uint16_t num_runtime_functions;
    uint16_t num_defined_functions;
    uint16_t num_strings;
    uint16_t num_variables;
    uint16_t num_own_variables;
    uint16_t num_inherits;
};

// The all-zero header every program starts from.
constexpr program_t NULL_program{};

// The program of the evaluator's function-pointer frames: named "<function>",
// its code one "return"; line lookup reports it as an internal frame.
extern program_t placeholder_program;

extern int total_num_prog_blocks;
extern long total_prog_block_size;
// Serial number of the last program built or loaded.
extern uint32_t last_program_id;

// The swap file reads a swapped-out line-number block back (true on
// success) and forgets a swapped copy; installed by the swap file, null
// until then.
extern bool (*load_line_numbers_hook)(program_t *prog);
extern void (*remove_line_swap_hook)(program_t *prog);

// Adds one holder; `where` names it for diagnostics. Returns prog.
program_t *reference_prog(program_t *prog, const char *where);
// Drops one holder. At zero holders and zero functionals the program goes:
// with free_contents through deallocate_program, otherwise only its block.
void free_prog(program_t *prog, bool free_contents);
// Releases names, strings, variable names, inherited programs, the name,
// the line numbers (and their swapped copy) and the block.
void deallocate_program(program_t *prog);
// A functional function pointer whose code lies in prog is made / freed.
void add_functional_ref(program_t *prog);
void free_functional_ref(program_t *prog);

// The runtime slot record of slot (any slot of prog).
function_slot_t find_func_entry(const program_t *prog, int slot);

// Where a runtime slot's code finally lives.
struct function_target_t {
    program_t *prog;       // program holding the definition
    int definition;        // index into prog->defined_functions
    int num_args;
    int num_locals;
    int function_offset;   // to add to the function index offset
    int variable_offset;   // to add to the variable index offset
};
function_target_t resolve_function_slot(program_t *prog, int slot);

// Index in prog's defined functions of the shared string `name`, or -1.
int find_defined_function(const program_t *prog, const char *shared_name);
// Name of object variable slot `slot` of an object of prog.
char *variable_name(const program_t *prog, int slot);
// The same, with the variable's type word (modifiers included) in *type.
char *variable_name_and_type(const program_t *prog, int slot, uint16_t *type);

// Line lookup.
enum line_status_t { LINE_NO_PROGRAM, LINE_INTERNAL, LINE_UNAVAILABLE, LINE_FOUND };
// File and line of the instruction at pc (a position inside prog's code,
// usually just past the opcode). The file is a string of the program (or
// its name when the file cannot be told).
line_status_t find_line(program_t *prog, const unsigned char *pc, const char **file, int *line);
// Maps an absolute line to a file number (1-based string index) and a line
// in that file, through the file runs of a line-number block.
void translate_absolute_line(int absolute_line, const unsigned char *line_block, int *file_number, int *line);

// Line-number block construction.
struct line_run_t {
    int line_count;
    int file_number;  // 1-based index into the program's strings
};
struct line_piece_t {
    int byte_count;  // any size; cut into records of at most MAX_LINE_PIECE
    int absolute_line;
};
// Writes the block into out. False (out unchanged) when it cannot be
// encoded: a line beyond MAX_ABSOLUTE_LINE or a block over 65535 bytes.
bool make_line_block(const std::vector<line_run_t> &runs, const std::vector<line_piece_t> &pieces,
                     std::vector<unsigned char> &out);

// What the compiler hands over to make_program. Every shared string and
// program reference in it is taken over by the program.
struct program_parts_t {
    char *name = nullptr;
    std::vector<unsigned char> code;
    std::vector<function_def_t> functions;  // any order; ADDRESS_DISPLACED ones are dropped
    std::vector<function_slot_t> slots;     // every runtime slot, uncompressed
    std::vector<uint16_t> flags;            // one per runtime slot
    bool save_types = false;
    std::vector<uint16_t> argument_types;
    std::vector<uint16_t> argument_type_start;  // one per entry of `functions`
    std::vector<class_info_t> classes;
    std::vector<class_member_t> class_members;
    std::vector<char *> strings;
    std::vector<char *> variable_names;
    std::vector<uint16_t> variable_types;
    std::vector<inherit_entry_t> inherits;
    int num_variables = 0;  // inherited and own
    int heart_beat_index = -1;
    std::vector<unsigned char> line_block;  // from make_line_block; empty for none
};

// Counts the compiler checks before building; the error text, or null.
struct program_counts_t {
    size_t code_size;
    int num_variables;
    int num_inherits;
    int num_classes;
    int num_strings;
    int num_runtime_functions;
    int num_defined_functions;
};
const char *program_limit_error(const program_counts_t &counts);

// Sorts the defined functions (names without "#" first, then with "#",
// each by name identity; displaced records dropped and their names
// released), rewrites the definition of every slot defined here and
// reorders argument_type_start to match.
void sort_defined_functions(program_parts_t &parts);

// The compressed slot table: stored slots and the index.
struct compressed_slots_t {
    slot_index_t header;
    std::vector<uint8_t> index;           // index bytes in use
    std::vector<function_slot_t> stored;  // runtime_functions
};
compressed_slots_t compress_slots(const std::vector<function_slot_t> &slots, const std::vector<uint16_t> &flags,
                                  const std::vector<inherit_entry_t> &inherits);

// Bytes of the parts of a program block as make_program lays it out; each
// table counts with its alignment padding.
struct program_sizes_t {
    size_t header;
    size_t code;               // the code itself, without padding
    size_t defined_functions;  // the definition records
    size_t argument_types;     // the saved argument types and their starts
    size_t runtime_functions;  // stored slots, the slot index and the flags
    size_t classes;            // class records and their members
    size_t strings;
    size_t variables;          // own variable names and types
    size_t inherits;
    size_t total;
};
program_sizes_t program_sizes(const program_t *prog);

// Builds the program block (ref_count 1, holder "epilog"), sorting the
// functions and compressing the slots; the parts are left empty.
program_t *make_program(program_parts_t &parts);
