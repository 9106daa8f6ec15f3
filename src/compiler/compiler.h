// The compile driver and its work areas: one compilation from prologue to
// epilogue, the program string table, functions, globals, locals, classes,
// inheritance merging, call validation, switch tables and error reporting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bytecode/program.h"
#include "compiler/grammar.h"
#include "compiler/trees.h"
#include "core/rc.h"

struct program_t;

// Limits of one function and of the program format.
constexpr int MAX_REPORTED_ERRORS = 6;
constexpr int DISPLACED_ADDRESS = 65535;
// Inherited-private variable marker in a variable's type word.
constexpr uint16_t VAR_HIDDEN = 0x100;

// The master's services the compiler needs. The object layer installs the
// real ones; the defaults log to the debug log, allow every override, know
// of no loaded programs, save binaries and compare their dates.
struct compiler_hooks_t {
    // Hands one formatted message to the master's log_error; false when no
    // master (or no such apply) took it.
    bool (*log_error)(const char *file, const char *text);
    // The master's valid_override(file, efun_name, main_file); nonzero allows.
    int (*valid_override)(const char *file, const char *efun_name, const char *main_file);
    // The program of the loaded object `name` (without ".c", no leading
    // slash), or null when it is not loaded. No reference is added.
    program_t *(*find_program)(const char *name);
    // The master's valid_compile("/" + name); nonzero allows.
    int (*valid_compile)(const char *path);
    // The master's valid_save_binary("/" + name); nonzero saves the binary
    // (no master: save; no such apply: do not).
    int (*valid_save_binary)(const char *path);
    // The master's direct_run_binary("/" + name); nonzero uses a binary
    // without comparing dates (no master or no such apply: compare).
    int (*direct_run_binary)(const char *path);
};
extern compiler_hooks_t compiler_hooks;

// A growable byte area (code, initialiser code, line records).
struct mem_block_t {
    unsigned char *block;
    size_t current_size;
    size_t max_size;
};

enum : int { A_PROGRAM = 0, A_INITIALIZER = 1, A_LINENUMBERS = 2, A_FILE_INFO = 3, NUM_BYTE_AREAS = 4 };
extern mem_block_t mem_block[NUM_BYTE_AREAS];
// Area the code generator writes into (A_PROGRAM or A_INITIALIZER).
extern int current_block;

// One runtime slot under construction.
struct compiler_slot_t {
    uint16_t flags;
    uint8_t num_args;
    uint8_t num_locals;
    uint16_t definition;     // own record index (not inherited)
    uint16_t inherit_index;  // inherited: inherit record
    uint16_t inherited_slot; // inherited: slot in that program
    program_t *def_prog;     // program whose code defines the slot, null for this file
    int def_index;           // its defined-function record there (own: record index)
    int count;               // definitions merged; for an alias: the slot it stands for
    char *name;              // shared name (one reference)
};

// One function whose body (or prototype) this file declares.
struct compiler_function_t {
    char *name;  // shared, one reference
    uint16_t return_type;
    uint16_t slot;
    uint16_t address;
    uint16_t arg_type_start;
};

struct compiler_variable_t {
    char *name;     // shared, one reference
    uint16_t type;  // compile-time type, modifiers, VAR_HIDDEN
};

struct compiler_inherit_t {
    program_t *prog;  // one reference
    uint16_t function_offset;
    uint16_t variable_offset;
    uint16_t modifiers;
};

struct compiler_class_t {
    uint16_t name;  // program string index
    uint16_t size;
    uint16_t first;
};

struct compiler_member_t {
    uint16_t name;  // program string index
    uint16_t type;
};

// One case label collected while its switch is parsed.
struct case_label_t {
    int32_t key;       // number, or program string index for strings
    int32_t high;      // upper bound of a range
    int kind;          // CASE_NUMBER, CASE_STRING, CASE_DEFAULT
    bool is_range;
    int line;
    parse_node_t *node; // the label's node
    int id;             // index of the label's address record
    char *str;          // shared string of a string label (no reference)
};
enum : int { CASE_NUMBER = 0, CASE_STRING = 1, CASE_DEFAULT = 2 };

// The state of the running compilation.
struct compilation_t {
    std::vector<compiler_slot_t> slots;
    std::vector<compiler_function_t> functions;
    std::vector<compiler_variable_t> variables;   // all, inherited included
    std::vector<char *> own_var_names;            // shared, no extra reference
    std::vector<uint16_t> own_var_types;
    std::vector<compiler_inherit_t> inherits;
    std::vector<compiler_class_t> classes;
    std::vector<compiler_member_t> members;
    std::vector<uint16_t> argument_types;
    std::vector<case_label_t> cases;
    std::vector<char *> includes;                 // names of included files (shared, no extra reference)
    std::vector<char *> strings;                  // program strings, one reference each
    std::vector<uint16_t> string_refs;
    std::vector<std::vector<char>> pending_warnings;
    std::vector<char *> pending_warning_names;    // names the queued warnings are about
};
extern compilation_t *comp;

// Local variables of the function being compiled, by runtime slot: the
// identifier that names it (null for an unnamed parameter or a slot whose
// block has ended) and its type. Slots of ended blocks are reused.
extern struct ident_hash_elem_t *local_names[CFG_MAX_LOCAL_VARIABLES + 1];
extern uint16_t local_types[CFG_MAX_LOCAL_VARIABLES + 1];
// Visible locals now, and slots the function needs.
extern int current_number_of_locals;
extern int max_num_locals;
// Internal slot flag: no more "Undefined function" messages for it.
constexpr uint16_t FN_NO_MORE_MESSAGES = 0x8000;
// Name of class `index` of this compilation.
const char *class_name(int index);

extern int num_parse_error;
extern char *inherit_file;  // name of an inherited file that must be loaded first (xalloc'ed)
extern int exact_types;
extern int global_modifiers;
extern int var_defined;
extern bool compilation_in_progress;

// Error reporting: counted, the first six reported through log_error.
void yyerror(const char *message);
void yywarn(const char *message);
void smart_log(const char *file, int line, const char *message, bool is_warning);

// Program strings. store_prog_string adds a reference to the entry.
int store_prog_string(const char *text);
void free_prog_string(int index);
// Adds a file to the program's file table; returns its file number.
int add_program_file(const char *name, bool is_main);

// Functions, variables and locals.
int define_new_function(const char *name, int num_args, int num_locals, int flags, int type);
int define_new_variable(const char *name, int type);
int define_variable(const char *name, int type, bool hidden);
int add_local_name(const char *name, int type);
void pop_n_locals(int n);
void deactivate_current_locals();
void reactivate_current_locals();
void clean_up_locals();
// The function name of runtime slot `slot`.
const char *slot_name(int slot);

// Inherits and classes.
// Returns false when the inherited file must be loaded first (inherit_file set).
bool copy_inherited(const char *file, int modifiers);
int define_class(const char *name);
void add_class_member(int class_index, const char *name, int type);
int find_class_member(int class_index, const char *name, int *type);

// Call checks. validate_function_call returns the result type.
int validate_function_call(int slot, arg_list_t &args);
// Result type of a call of simulated efun `index`: the declared type of the
// function behind it in the simul_efun object's program, mixed when none is.
int simul_efun_return_type(int index);
// Explicit inherited call ::f or prefix::f; null with an error reported.
parse_node_t *arrange_call_inherited(const char *name, arg_list_t &args);

// Switch tables: sorts the labels collected from `first_label` and links
// them for the generator; sets *direct when a direct table suits.
parse_node_t *prepare_cases(parse_node_t *switch_node, int first_label);

// True, with the limit reported as a compile error, once a count of the
// program so far (code, runtime functions, variables, inherits, classes,
// strings) has passed what the program format holds: the program can no
// longer be made and the parse stops there. Checked after every definition;
// the function and string tables and the line count are checked as they
// grow.
bool program_limit_passed();

// The compile driver.
program_t *compile_file(int fd, const char *name);
