// Program construction: the compile driver (prologue, parse, epilogue), the
// program string table, functions, globals, locals, classes, the merging of
// inherited programs, call validation, switch tables and error reporting.
#include "compiler/compiler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "bytecode/opcodes.h"
#include "bytecode/program.h"
#include "bytecode/simul_table.h"
#include "compiler/binaries.h"
#include "compiler/generate.h"
#include "compiler/grammar.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/scratchpad.h"
#include "core/debug_log.h"
#include "core/error.h"
#include "core/xalloc.h"
#include "values/stralloc.h"

namespace {

// These defaults stand in until the hooks are replaced. They permit compiling and overriding, the
// false returned here makes smart_log send messages to the debug log, and the null from
// default_find_program makes copy_inherited treat a parent program as not loaded.
bool default_log_error(const char *, const char *) { return false; }
int default_valid_override(const char *, const char *, const char *) { return 1; }
program_t *default_find_program(const char *) { return nullptr; }
int default_valid_compile(const char *) { return 1; }
int default_valid_save_binary(const char *) { return 1; }
int default_direct_run_binary(const char *) { return 0; }

// String table hash: 256 chains through the 16-bit next links.
constexpr int STRING_HASH_SIZE = 256;
// Marks the end of a hash chain, so it can't double as the index of a string.
constexpr uint16_t NO_STRING = 0xFFFF;
uint16_t string_hash_heads[STRING_HASH_SIZE];
// Runs parallel to comp->strings: store_prog_string and free_prog_string grow and shrink the two
// together, and a link is the index of the next string in the same chain.
std::vector<uint16_t> string_next;
// Lowest empty index inside comp->strings, or -1 when the table has no hole. store_prog_string
// fills this hole before it makes the table longer.
int freed_string = -1;

// Hashes the address, not the text: equal shared strings have one address, so comparing pointers
// is enough. For address 0x12345678 the halves 0x5678 and 0x1234 give 0x444C, and the low byte
// selects chain 0x4C.
int string_hash(const char *shared) {
    auto p = reinterpret_cast<uintptr_t>(shared);
    return static_cast<int>(((p & 0xFFFF) ^ ((p >> 16) & 0xFFFF)) & 0xFF);
}

// Saved local frames around anonymous function bodies.
struct saved_locals_t {
    ident_hash_elem_t *names[CFG_MAX_LOCAL_VARIABLES + 1];
    uint16_t types[CFG_MAX_LOCAL_VARIABLES + 1];
    int current;
    int max;
};
// A stack, because anonymous functions can nest: deactivate_current_locals pushes the enclosing
// frame and reactivate_current_locals pops it.
std::vector<saved_locals_t> saved_local_frames;

// Line records of the main code.
std::vector<line_run_t> file_runs;
// Sum of the line counts in file_runs. epilog subtracts it from the last absolute line to size the
// final run.
int file_run_lines = 0;

// Turns "std/room.c" into "std/room". A name that is just ".c" is returned unchanged, so the
// result of stripping is not empty.
std::string strip_c(const std::string &name) {
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".c") == 0) return name.substr(0, name.size() - 2);
    return name;
}

}  // namespace

compiler_hooks_t compiler_hooks = {default_log_error,     default_valid_override,    default_find_program,
                                   default_valid_compile, default_valid_save_binary, default_direct_run_binary};

mem_block_t mem_block[NUM_BYTE_AREAS];
int current_block = A_PROGRAM;
compilation_t *comp = nullptr;
// Indexed by local number, in parallel with local_types. A null entry is an unnamed local. When a
// name occurs more than once, its identifier's local_index refers to the innermost occurrence, the
// one with the highest number.
ident_hash_elem_t *local_names[CFG_MAX_LOCAL_VARIABLES + 1];
uint16_t local_types[CFG_MAX_LOCAL_VARIABLES + 1];
int current_number_of_locals;
// High-water mark of current_number_of_locals: popping locals leaves it alone, so it tells how
// many slots the function needs at its deepest point.
int max_num_locals;
// Counts errors past the reporting limit too. A nonzero value makes epilog discard the
// compilation.
int num_parse_error;
// Heap copy of the name of a parent program that was not loaded, else null. It outlives
// release_compilation so that the caller can read it, and the next prolog frees it.
char *inherit_file;
int exact_types;
int global_modifiers;
int var_defined;
bool compilation_in_progress;

// ---- error reporting ----

void smart_log(const char *file, int line, const char *message, bool is_warning) {
    char trailer[128] = "\n";
    if (pragmas & PRAGMA_ERROR_CONTEXT) show_error_context(trailer, sizeof trailer, peek_is_eof());
    char buf[ERROR_TEXT_MAX + 200];
    snprintf(buf, sizeof buf, is_warning ? "%s line %d: Warning: %s%s" : "%s line %d: %s%s", file, line, message,
             trailer);
    if (!compiler_hooks.log_error(file, buf)) debug_message("%s", buf);
}

// Errors past MAX_REPORTED_ERRORS are counted but not printed. The parse goes on after an error so
// that later ones can be reported as well; the failure takes effect in epilog.
void yyerror(const char *message) {
    if (num_parse_error < MAX_REPORTED_ERRORS)
        smart_log(current_file ? current_file : "", current_line, message, false);
    num_parse_error++;
}

// Warnings leave num_parse_error alone, so they don't stop the program from being built.
void yywarn(const char *message) {
    if (!(pragmas & PRAGMA_WARNINGS)) return;
    smart_log(current_file ? current_file : "", current_line, message, true);
}

// ---- program strings ----

namespace {

// True while yyparse runs: a table that grows past what the program format
// holds then abandons the parse at once.
bool parse_running;
// Operands of constant folding that a string table holds only until the
// fold frees them again.
constexpr size_t FOLDED_STRINGS = 2;

// Reports `message` and abandons the parse when a table of the running
// parse would hold `count` entries, more than `limit`; `shared`, when
// given, is released first. Outside the parse the end of the compilation
// checks the counts.
void abandon_past_limit(size_t count, size_t limit, const char *message, char *shared = nullptr) {
    if (!parse_running || count <= limit) return;
    // The string is not in a table yet, so release_compilation would not find it. It has to be
    // released before the throw.
    if (shared) free_string(shared);
    yyerror(message);
    // The error is counted before the throw, so num_parse_error already marks the compilation as
    // failed while the exception unwinds the parser.
    throw parse_abandoned_t{};
}

}  // namespace

// Returns the index of the text in the program's string table, adding it if needed.
// make_shared_string brings one reference: a new entry keeps it, while a repeated text gives it
// back and raises string_refs instead. Each call therefore needs its own free_prog_string to undo
// it.
int store_prog_string(const char *text) {
    char *shared = make_shared_string(text);
    int h = string_hash(shared);
    for (uint16_t i = string_hash_heads[h]; i != NO_STRING; i = string_next[i]) {
        if (comp->strings[i] == shared) {
            free_string(shared);
            comp->string_refs[i]++;
            return i;
        }
    }
    int index;
    if (freed_string >= 0) {
        index = freed_string;
        comp->strings[index] = shared;
        comp->string_refs[index] = 1;
        freed_string = -1;
        // The hole just filled was the lowest one, so the next lowest can only lie above it. If
        // the scan finds none, freed_string stays -1 and the next new string is appended.
        for (size_t i = index + 1; i < comp->strings.size(); i++)
            if (!comp->strings[i]) {
                freed_string = static_cast<int>(i);
                break;
            }
    } else {
        // Two entries above the final limit are tolerated during the parse, since folding string
        // constants may hold its operands for a moment. The count at the end of the compilation
        // applies the limit without this margin.
        abandon_past_limit(comp->strings.size() + 1, MAX_SHORT_INDEXED + FOLDED_STRINGS, "Too many string constants",
                           shared);
        index = static_cast<int>(comp->strings.size());
        comp->strings.push_back(shared);
        comp->string_refs.push_back(1);
        string_next.push_back(NO_STRING);
    }
    string_next[index] = string_hash_heads[h];
    string_hash_heads[h] = static_cast<uint16_t>(index);
    return index;
}

// Undoes one store_prog_string. Only when the last use is gone is the string unlinked from its
// hash chain and released. The indexes of other strings must not move, because code already
// generated may contain them, so a gap in the middle stays as a null entry.
void free_prog_string(int index) {
    if (index < 0 || index >= static_cast<int>(comp->strings.size())) {
        yyerror("free_prog_string: index out of range.\n");
        return;
    }
    char *shared = comp->strings[index];
    if (!shared) {
        yyerror("free_prog_string: string not in prog table.\n");
        return;
    }
    if (--comp->string_refs[index] > 0) return;
    int h = string_hash(shared);
    uint16_t *link = &string_hash_heads[h];
    while (*link != NO_STRING && *link != index) link = &string_next[*link];
    if (*link == index) *link = string_next[index];
    free_string(shared);
    comp->strings[index] = nullptr;
    // Trimming the end also removes older holes next to it. With entries a, null, c, freeing index
    // 2 pops indexes 2 and 1 and leaves one entry; freed_string was 1, is now past the end, and
    // goes back to -1.
    if (index == static_cast<int>(comp->strings.size()) - 1) {
        while (!comp->strings.empty() && !comp->strings.back()) {
            comp->strings.pop_back();
            comp->string_refs.pop_back();
            string_next.pop_back();
        }
        if (freed_string >= static_cast<int>(comp->strings.size())) freed_string = -1;
    } else if (freed_string < 0 || index < freed_string) {
        freed_string = index;
    }
}

// File ids are the string index plus one, so the first string gets id 1. The list of includes
// borrows the pointer from the string table, which holds the reference, and it has an entry per
// inclusion, even for a file included twice.
int add_program_file(const char *name, bool is_main) {
    int index = store_prog_string(name);
    if (!is_main) comp->includes.push_back(comp->strings[index]);
    return index + 1;
}

namespace {

int lex_add_include(const char *name) { return add_program_file(name, false); }

void lex_file_run(int line_count, int file_id) {
    file_runs.push_back({line_count, file_id});
    file_run_lines += line_count;
}

}  // namespace

// ---- locals ----

int add_local_name(const char *name, int type) {
    if (current_number_of_locals >= CFG_MAX_LOCAL_VARIABLES) {
        yyerror("Too many local variables");
        // After the error the index of the last existing local is returned, so the parser can go
        // on with a number that is inside the arrays.
        return current_number_of_locals - 1;
    }
    int index = current_number_of_locals++;
    ident_hash_elem_t *ihe = nullptr;
    if (name) {
        ihe = find_or_add_ident(name);
        // The identifier's value counts its current meanings (local, function, global, class). A
        // name that shadows an outer local already has a local meaning, so it is not counted
        // again.
        if (ihe->local_index < 0) ihe->value++;
        ihe->local_index = static_cast<int16_t>(index);
    }
    local_names[index] = ihe;
    local_types[index] = static_cast<uint16_t>(type);
    if (current_number_of_locals > max_num_locals) max_num_locals = current_number_of_locals;
    return index;
}

// Drops the `n` most recent locals; a shadowed outer local of the same
// name becomes visible again.
void pop_n_locals(int n) {
    // Asking for more locals than exist stops at zero.
    while (n-- > 0 && current_number_of_locals > 0) {
        int index = --current_number_of_locals;
        ident_hash_elem_t *ihe = local_names[index];
        local_names[index] = nullptr;
        if (!ihe) continue;
        // With locals x, y, x at 0, 1 and 2, popping index 2 finds x again at 0 and points the
        // identifier back there. The local meaning and its share of value go away only when no
        // outer x is left.
        int outer = -1;
        for (int i = index - 1; i >= 0; i--)
            if (local_names[i] == ihe) {
                outer = i;
                break;
            }
        if (outer >= 0) {
            ihe->local_index = static_cast<int16_t>(outer);
        } else if (ihe->local_index >= 0) {
            ihe->local_index = -1;
            ihe->value--;
        }
    }
}

// Hides the enclosing function's locals while an anonymous function body is compiled, so that its
// own locals are numbered from 0. Must be paired with reactivate_current_locals.
void deactivate_current_locals() {
    saved_locals_t saved;
    memcpy(saved.names, local_names, sizeof local_names);
    memcpy(saved.types, local_types, sizeof local_types);
    saved.current = current_number_of_locals;
    saved.max = max_num_locals;
    for (int i = 0; i < current_number_of_locals; i++) {
        ident_hash_elem_t *ihe = local_names[i];
        // A shadowed name appears twice in the frame. Testing local_index makes the first visit
        // drop the meaning and the second do nothing, so value falls by one.
        if (ihe && ihe->local_index >= 0) {
            ihe->local_index = -1;
            ihe->value--;
        }
        local_names[i] = nullptr;
    }
    saved_local_frames.push_back(saved);
    current_number_of_locals = 0;
    max_num_locals = 0;
}

// Needs a saved frame on the stack, and the inner function's locals must have been popped before:
// the arrays are overwritten here, and identifiers named in them would keep stale local indexes.
void reactivate_current_locals() {
    saved_locals_t &saved = saved_local_frames.back();
    memcpy(local_names, saved.names, sizeof local_names);
    memcpy(local_types, saved.types, sizeof local_types);
    current_number_of_locals = saved.current;
    max_num_locals = saved.max;
    // Going upwards lets the innermost of several locals with the same name set local_index last,
    // which restores the shadowing as it was.
    for (int i = 0; i < current_number_of_locals; i++) {
        ident_hash_elem_t *ihe = local_names[i];
        if (!ihe) continue;
        if (ihe->local_index < 0) ihe->value++;
        ihe->local_index = static_cast<int16_t>(i);
    }
    saved_local_frames.pop_back();
}

void clean_up_locals() {
    pop_n_locals(current_number_of_locals);
    current_number_of_locals = 0;
    max_num_locals = 0;
}

// ---- functions ----

namespace {

// The slot takes its own reference to the name, apart from the one the function record holds;
// release_compilation frees both. A def_index of -1 means that nothing defines the function yet.
compiler_slot_t new_slot(const char *shared_name) {
    compiler_slot_t s{};
    s.name = ref_string(const_cast<char *>(shared_name));
    s.def_index = -1;
    return s;
}

// Appends the slot, which brings a reference to its name.
int add_slot(const compiler_slot_t &s) {
    abandon_past_limit(comp->slots.size() + 1, MAX_SHORT_INDEXED, "Too many functions", s.name);
    comp->slots.push_back(s);
    return static_cast<int>(comp->slots.size()) - 1;
}

void attach_function_meaning(const char *name, int slot) {
    ident_hash_elem_t *ihe = find_or_add_ident(name);
    if (ihe->function_index < 0) ihe->value++;
    ihe->function_index = slot;
}

// Names are compared by address, which works because both sides are shared strings. The two
// vectors are parallel and must lose the same element.
void remove_pending_warnings(const char *shared_name) {
    for (size_t i = 0; i < comp->pending_warning_names.size();) {
        if (comp->pending_warning_names[i] == shared_name) {
            comp->pending_warning_names.erase(comp->pending_warning_names.begin() + i);
            comp->pending_warnings.erase(comp->pending_warnings.begin() + i);
        } else {
            i++;
        }
    }
}

// `type` as this program sees it when it comes from program `prog`: a class
// of prog is the class of the same name here (inheriting copied it), or
// mixed when there is none.
int inherited_type(const program_t *prog, int type) {
    if (!(type & CT_CLASS)) return type;
    // Array bit and modifiers are kept, and just the class number is translated. If class 3 of
    // prog is class 1 here, an array of it changes from 0x63 to 0x61; with no class of that name
    // here it becomes 0x21, an array of mixed.
    int rest = type & ~(CT_CLASS | CT_BASE_MASK);
    int index = type & CT_BASE_MASK;
    if (index < prog->num_classes) {
        ident_hash_elem_t *ihe = lookup_ident(prog->strings[prog->classes[index].name]);
        if (ihe && ihe->class_index >= 0) return rest | CT_CLASS | ihe->class_index;
    }
    return rest | CT_MIXED;
}

// Argument types recorded for the function of slot `slot`, or null; those
// of an inherited function are in its defining program's terms.
const uint16_t *slot_argument_types(int slot) {
    // The result for a function of this file points into comp->argument_types and is invalid once
    // that vector grows, so use it before another function is defined.
    const compiler_slot_t &s = comp->slots[slot];
    if (!s.def_prog) {
        if (s.def_index < 0) return nullptr;
        const compiler_function_t &f = comp->functions[s.def_index];
        if (f.arg_type_start == NO_ARGUMENT_TYPES) return nullptr;
        return comp->argument_types.data() + f.arg_type_start;
    }
    program_t *p = s.def_prog;
    if (!p->argument_type_start) return nullptr;
    uint16_t start = p->argument_type_start[s.def_index];
    if (start == NO_ARGUMENT_TYPES) return nullptr;
    return p->argument_types + start;
}

// A slot without a definition counts as mixed. For an inherited function the type is translated,
// because its class number is that of the defining program.
int slot_return_type(int slot) {
    const compiler_slot_t &s = comp->slots[slot];
    if (!s.def_prog) return s.def_index >= 0 ? comp->functions[s.def_index].return_type : static_cast<int>(CT_MIXED);
    return inherited_type(s.def_prog, s.def_prog->defined_functions[s.def_index].return_type);
}

}  // namespace

const char *slot_name(int slot) { return comp->slots[slot].name; }

// Handles both prototypes and bodies. A new name gets a record and a slot. A prototype for a known
// name is just checked, while a body takes over the existing slot, so calls compiled earlier with
// that slot number reach it. The return value is the index of the record in comp->functions, or -1
// after a redeclaration or when a prototype names an inherited function.
int define_new_function(const char *name, int num_args, int num_locals, int flags, int type) {
    ident_hash_elem_t *ihe = find_or_add_ident(name);
    int slot = ihe->function_index;
    int record = -1;
    if (slot >= 0) {
        compiler_slot_t &s = comp->slots[slot];
        bool new_is_prototype = flags & FN_PROTOTYPE;
        // A slot without FN_UNDEFINED already has a body in this file. Inherited copies carry
        // FN_UNDEFINED during the compilation, so a local body may override them.
        if (!(s.flags & FN_UNDEFINED) && !new_is_prototype) {
            yyerror(("Redeclaration of function " + std::string(name) + ".").c_str());
            return -1;
        }
        if ((s.flags & MOD_NOMASK) && !(s.flags & FN_PROTOTYPE) && !new_is_prototype) {
            yyerror(("Illegal to redefine 'nomask' function \"" + std::string(name) + "\"").c_str());
        }
        // A definition's header is declared as a prototype before its body,
        // so comparing with an earlier prototype happens once, there.
        if (exact_types && new_is_prototype && (s.flags & FN_PROTOTYPE) && !s.def_prog &&
            !(s.flags & FN_NO_MORE_MESSAGES) && !(s.flags & FN_COPIED)) {
            if (!(s.flags & FN_STRICT_TYPES)) {
                yyerror("Called function not compiled with type testing.");
            } else {
                if (s.num_args != num_args && !(s.flags & MOD_VARARGS))
                    yyerror("Number of arguments disagrees with previous definition.");
                int old_type = slot_return_type(slot);
                if ((old_type & CT_TYPE_MASK) != (type & CT_TYPE_MASK))
                    yywarn(("Return type doesn't match prototype " + type_pair(old_type, type & CT_TYPE_MASK)).c_str());
            }
        }
        if (new_is_prototype) return s.def_index >= 0 && !s.def_prog ? s.def_index : -1;
        // The queued warnings tell which of two inherited definitions is used. A body in this file
        // overrides both, so they no longer apply.
        remove_pending_warnings(s.name);
        // A body following its own prototype reuses the prototype's record. A slot filled from an
        // inherited program gets a new record, since its def_index counts in the other program's
        // table.
        if (!s.def_prog && s.def_index >= 0 && !(s.flags & FN_COPIED)) record = s.def_index;
    }
    if (record < 0) {
        compiler_function_t f{};
        f.name = make_shared_string(name);
        f.arg_type_start = NO_ARGUMENT_TYPES;
        comp->functions.push_back(f);
        record = static_cast<int>(comp->functions.size()) - 1;
        if (slot < 0) {
            slot = add_slot(new_slot(f.name));
            attach_function_meaning(name, slot);
        }
    }
    // Looked up again because add_slot may have reallocated the vector, which would leave an older
    // reference dangling.
    compiler_slot_t &s = comp->slots[slot];
    // The flags are rebuilt from the new declaration, so prototype, undefined and copied marks
    // from before disappear unless passed in again. FN_NO_MORE_MESSAGES alone is carried over.
    s.flags = static_cast<uint16_t>((type & CT_MODIFIER_MASK) | flags | (exact_types ? FN_STRICT_TYPES : 0) |
                                    (s.flags & FN_NO_MORE_MESSAGES));
    s.num_args = static_cast<uint8_t>(num_args);
    s.num_locals = static_cast<uint8_t>(num_locals);
    s.def_prog = nullptr;
    s.def_index = record;
    s.definition = static_cast<uint16_t>(record);
    // A copied slot starts at 1, so overriding it raises the count to 2. epilog reads a count
    // above 1 as a sign that aliases of this slot must follow its current definition.
    s.count++;
    compiler_function_t &f = comp->functions[record];
    // Keeps base code, array bit and class bit; the modifiers lie above the low byte and went into
    // the slot's flags.
    f.return_type = static_cast<uint16_t>(type & 0xFF);
    f.slot = static_cast<uint16_t>(slot);
    f.address = 0;
    if (exact_types && num_args > 0) {
        f.arg_type_start = static_cast<uint16_t>(comp->argument_types.size());
        // The parameters must be the first locals, numbered 0 to num_args - 1, when this runs.
        for (int i = 0; i < num_args; i++) comp->argument_types.push_back(local_types[i]);
    }
    return record;
}

// Checks a call against what is known of the slot and gives the type of the call's result.
// Problems are reported through yyerror without stopping, so the caller receives a usable type
// even for a wrong call.
int validate_function_call(int slot, arg_list_t &args) {
    compiler_slot_t &s = comp->slots[slot];
    std::string name = s.name;
    // copy_functions sets MOD_HIDDEN on functions that are private in the inherited program.
    if (s.flags & MOD_HIDDEN) yyerror(("Illegal to call private function '" + name + "'").c_str());
    if (exact_types && (s.flags & FN_UNDEFINED) && !(s.flags & (FN_COPIED | FN_PROTOTYPE)))
        yyerror(("Function " + name + " undefined").c_str());
    if ((s.flags & FN_STRICT_TYPES) && !(s.flags & MOD_VARARGS) && !(s.flags & FN_NO_MORE_MESSAGES)) {
        // An expanded argument makes the count unknown at compile time, so it can't be compared
        // with the parameter count.
        if (args.expanded) {
            yyerror(("Illegal to pass a variable number of arguments to non-varargs function " + name + "\n").c_str());
        } else if (args.count != s.num_args) {
            yyerror(("Wrong number of arguments to " + name + "\n    Expected: " + std::to_string(s.num_args) +
                     "  Got: " + std::to_string(args.count))
                        .c_str());
        } else if (const uint16_t *types = slot_argument_types(slot)) {
            // With true varargs the last parameter is left out of the type check: of three
            // parameters, the first two are compared.
            int n = s.num_args - ((s.flags & FN_TRUE_VARARGS) ? 1 : 0);
            parse_node_t *cell = args.head;
            for (int i = 0; i < n && cell; i++, cell = cell->r.expr) {
                // Argument types of an inherited function use the class numbers of its defining
                // program and must be translated before they are compared with types of this one.
                int want = s.def_prog ? inherited_type(s.def_prog, types[i]) : types[i];
                if (!compatible_types(cell->l.expr->type, want))
                    yyerror(("Bad argument " + std::to_string(i + 1) + " of " + name + " " +
                             type_pair(want, cell->l.expr->type))
                                .c_str());
            }
        }
    }
    return slot_return_type(slot) & CT_TYPE_MASK;
}

// An index out of range or an entry without a function gives mixed. An array of class 2, 0x62,
// becomes 0x21: the array bit survives and the class is replaced by mixed.
int simul_efun_return_type(int index) {
    if (index < 0 || index >= num_simul_efun || !simuls[index].func) return CT_MIXED;
    int type = simuls[index].func->return_type & CT_TYPE_MASK;
    // A class type names a class of the simul_efun program, not of this one.
    if (type & CT_CLASS) return CT_MIXED | (type & CT_ARRAY);
    return type;
}

// ---- variables ----

int define_variable(const char *name, int type, bool hidden) {
    ident_hash_elem_t *ihe = find_or_add_ident(name);
    if (ihe->global_index >= 0) {
        const compiler_variable_t &old = comp->variables[ihe->global_index];
        if (old.type & MOD_NOMASK)
            yyerror(("Illegal to redefine 'nomask' variable \"" + std::string(name) + "\"").c_str());
        // A second variable of the same name still gets an index of its own. It is made static
        // when the earlier one is not.
        if (!(old.type & MOD_STATIC)) type |= MOD_STATIC;
    }
    int index = static_cast<int>(comp->variables.size());
    comp->variables.push_back({make_shared_string(name), static_cast<uint16_t>(type | (hidden ? VAR_HIDDEN : 0))});
    // A hidden variable takes up an index, which keeps the numbering in step with the inherited
    // program, but it does not take the name away from a variable that already has it.
    if (!hidden || ihe->global_index < 0) {
        if (ihe->global_index < 0) ihe->value++;
        ihe->global_index = index;
    }
    return index;
}

// comp->variables also holds inherited variables, so those declared in this file are listed a
// second time. own_var_names borrows the name pointer, and epilog takes a reference of its own for
// the finished program.
int define_new_variable(const char *name, int type) {
    int index = define_variable(name, type, false);
    comp->own_var_names.push_back(comp->variables[index].name);
    comp->own_var_types.push_back(static_cast<uint16_t>(type));
    var_defined = 1;
    return index;
}

// ---- classes ----

const char *class_name(int index) {
    // Also called through ident_class_name, so it has to cope with an index out of range and with
    // no compilation being active.
    if (!comp || index < 0 || index >= static_cast<int>(comp->classes.size())) return "";
    return comp->strings[comp->classes[index].name];
}

int define_class(const char *name) {
    ident_hash_elem_t *ihe = find_or_add_ident(name);
    if (ihe->class_index >= 0) {
        yyerror(("Illegal to redefine class " + std::string(name)).c_str());
        return -1;
    }
    if (comp->classes.size() >= MAX_PROGRAM_CLASSES) {
        yyerror("Too many classes (at most 32)");
        return -1;
    }
    compiler_class_t c{};
    c.name = static_cast<uint16_t>(store_prog_string(name));
    // A class is stored as a first member index and a size, so its members must be contiguous. Add
    // all members of one class before defining the next.
    c.first = static_cast<uint16_t>(comp->members.size());
    comp->classes.push_back(c);
    int index = static_cast<int>(comp->classes.size()) - 1;
    ihe->value++;
    ihe->class_index = static_cast<int16_t>(index);
    return index;
}

// Works for the class defined last: the new member goes to the end of the shared table, which lies
// directly behind that class's earlier members. A duplicate name or a full class reports an error
// and adds nothing.
void add_class_member(int class_index, const char *name, int type) {
    compiler_class_t &c = comp->classes[class_index];
    if (c.size >= MAX_CLASS_MEMBERS) {
        yyerror(("Too many members in class " + std::string(class_name(class_index)) + " (at most 256)").c_str());
        return;
    }
    for (int i = 0; i < c.size; i++)
        if (!strcmp(comp->strings[comp->members[c.first + i].name], name)) {
            yyerror(("Redefinition of member '" + std::string(name) + "' in class " + class_name(class_index)).c_str());
            return;
        }
    comp->members.push_back({static_cast<uint16_t>(store_prog_string(name)), static_cast<uint16_t>(type)});
    c.size++;
}

// The result is the position within the class, not in the shared member table. On -1, *type is
// left untouched.
int find_class_member(int class_index, const char *name, int *type) {
    if (class_index < 0 || class_index >= static_cast<int>(comp->classes.size())) return -1;
    const compiler_class_t &c = comp->classes[class_index];
    for (int i = 0; i < c.size; i++) {
        const compiler_member_t &m = comp->members[c.first + i];
        if (!strcmp(comp->strings[m.name], name)) {
            *type = m.type;
            return i;
        }
    }
    return -1;
}

// ---- inheritance ----

namespace {

// Recurses into the parents before adding the program's own variables, so the copies follow one
// fixed order from the variable_offset that copy_inherited recorded. Modifiers of each inherit
// statement on the way down are added to those of the variable.
void copy_variables(program_t *prog, int modifiers) {
    for (int i = 0; i < prog->num_inherits; i++)
        copy_variables(prog->inherits[i].program, modifiers | prog->inherits[i].inherit_modifiers);
    for (int i = 0; i < prog->num_own_variables; i++) {
        int type = inherited_type(prog, prog->variable_types[i]);
        int flags = modifiers | type;
        // Public wins over private. A variable that is still private after this is passed on as
        // hidden: it gets an index, but the name does not displace a visible variable.
        if ((modifiers | type) & MOD_PUBLIC) flags &= ~MOD_PRIVATE;
        define_variable(prog->variable_names[i], flags & ~VAR_HIDDEN, (flags & MOD_PRIVATE) != 0);
    }
}

void copy_classes(program_t *prog) {
    for (int i = 0; i < prog->num_classes; i++) {
        const class_info_t &c = prog->classes[i];
        int ci = define_class(prog->strings[c.name]);
        // define_class has reported the name clash, and the class already present is kept without
        // added members.
        if (ci < 0) continue;
        for (int m = 0; m < c.member_count; m++) {
            const class_member_t &mem = prog->class_members[c.first_member + m];
            // The class was registered before its members are copied, so a member whose type is
            // the class itself translates correctly.
            add_class_member(ci, prog->strings[mem.name], inherited_type(prog, mem.type));
        }
    }
}

// True for a function with a body, including an inherited one in a finished program, where epilog
// has cleared FN_UNDEFINED.
bool is_real_definition(uint16_t flags) { return !(flags & (FN_UNDEFINED | FN_PROTOTYPE | FN_ALIAS)); }

// Name of the program that defines slot `slot` of `prog` (with its ".c").
std::string defining_file(program_t *prog, int slot) {
    function_target_t t = resolve_function_slot(prog, slot);
    return t.prog->name;
}

// Appends exactly one slot for each slot of prog that it copies, in the same order, so slot s of
// prog lands at function_offset + s. A name not seen before gets a normal slot. A name already
// known gets an alias slot, and the slot that owns the name may be redirected to the new
// definition.
void copy_functions(program_t *prog, int inherit_index, int modifiers) {
    int num = prog->num_runtime_functions;
    // The variable initializer, recognised by the "#" that starts its name, sits at the end of the
    // table. It is left out here, and copy_inherited generates a call to it instead.
    if (prog->num_defined_functions > 0 && prog->defined_functions[prog->num_defined_functions - 1].name[0] == '#')
        num--;
    for (int s = 0; s < num; s++) {
        uint16_t flags = prog->function_flags[s];
        function_target_t target = resolve_function_slot(prog, s);
        const char *name = target.prog->defined_functions[target.definition].name;
        // Copied and undefined together mean "available, but may still be overridden in this
        // file". epilog turns the pair into FN_INHERITED.
        uint16_t copy_flags = static_cast<uint16_t>((flags & 0x7F4E) | FN_COPIED | FN_UNDEFINED);
        // Tests the flag inside prog, before the modifiers of the inherit statement are added.
        // Inheriting privately therefore does not hide a function from this program itself.
        if (flags & MOD_PRIVATE) copy_flags |= MOD_HIDDEN;
        copy_flags |= static_cast<uint16_t>(modifiers & CT_MODIFIER_MASK);
        if ((modifiers | flags) & MOD_PUBLIC) copy_flags &= static_cast<uint16_t>(~MOD_PRIVATE);
        ident_hash_elem_t *ihe = find_or_add_ident(name);
        int b = ihe->function_index;
        compiler_slot_t copy = new_slot(name);
        copy.flags = copy_flags;
        copy.inherit_index = static_cast<uint16_t>(inherit_index);
        copy.inherited_slot = static_cast<uint16_t>(s);
        copy.def_prog = target.prog;
        copy.def_index = target.definition;
        copy.num_args = static_cast<uint8_t>(target.num_args);
        copy.count = 1;
        if (b < 0) {
            int slot = add_slot(copy);
            attach_function_meaning(name, slot);
            continue;
        }
        compiler_slot_t &old = comp->slots[b];
        bool inherited_real = is_real_definition(flags);
        bool old_defined_or_copied = !(old.flags & FN_UNDEFINED) || (old.flags & FN_COPIED);
        if ((old.flags & MOD_NOMASK) && !(old.flags & (FN_ALIAS | FN_PROTOTYPE)) && old_defined_or_copied &&
            inherited_real) {
            yyerror(("Illegal to redefine 'nomask' function \"" + std::string(name) + "\"").c_str());
        }
        bool old_inherited_real = (old.flags & FN_COPIED) && (old.flags & FN_UNDEFINED) &&
                                  !(old.flags & (FN_PROTOTYPE | FN_ALIAS));
        // The warning is queued, not printed, because a definition later in this file would settle
        // the conflict; define_new_function then removes it. Private functions on either side
        // cause no warning.
        if ((pragmas & PRAGMA_WARNINGS) && old_inherited_real && inherited_real &&
            !(old.flags & (MOD_PRIVATE | MOD_HIDDEN)) && !(flags & MOD_PRIVATE)) {
            std::string direct = prog->name;
            std::string def_new = defining_file(prog, s);
            const compiler_inherit_t &via = comp->inherits[old.inherit_index];
            std::string old_direct = via.prog->name;
            std::string def_old = defining_file(via.prog, old.inherited_slot);
            std::string w = std::string(name) + "() inherited from both /" + def_new;
            if (def_new != direct) w += " (via /" + direct + ")";
            w += " and /" + def_old;
            if (def_old != old_direct) w += " (via /" + old_direct + ")";
            w += "; using the definition in /" + direct + ".";
            comp->pending_warnings.emplace_back(w.begin(), w.end());
            comp->pending_warning_names.push_back(old.name);
        }
        compiler_slot_t alias = copy;
        alias.flags = static_cast<uint16_t>(FN_INHERITED | FN_ALIAS | (copy_flags & ~FN_UNDEFINED));
        // In an alias the count field is not a count but the index of the slot that owns the name.
        // epilog follows it to find the target.
        alias.count = b;
        bool inherited_is_alias = flags & FN_ALIAS;
        // The later inherit wins over an earlier one and over a local prototype, but not over a
        // body in this file, whose slot lacks FN_UNDEFINED.
        if ((old.flags & FN_UNDEFINED) && inherited_real) {
            if (!(old.flags & FN_COPIED) && !old.def_prog && old.def_index >= 0)
                comp->functions[old.def_index].address = DISPLACED_ADDRESS;
            // The slot keeps its name, number and count, so calls already compiled against it now
            // reach the new definition.
            old.flags = static_cast<uint16_t>(copy.flags | (old.flags & FN_NO_MORE_MESSAGES));
            old.inherit_index = copy.inherit_index;
            old.inherited_slot = copy.inherited_slot;
            old.def_prog = copy.def_prog;
            old.def_index = copy.def_index;
            old.num_args = copy.num_args;
            old.num_locals = 0;
        }
        // Must come before add_slot, which may move the slots. The name reference taken for copy
        // passes to the alias, the one of the two that is appended.
        if (!inherited_is_alias) comp->slots[b].count++;
        add_slot(alias);
    }
}

}  // namespace

// Merges a parent program into the current one. False means that the parent is not loaded: its
// name is left in inherit_file, and epilog will return null.
bool copy_inherited(const char *file, int modifiers) {
    std::string name = file;
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    name = strip_c(name);
    program_t *prog = compiler_hooks.find_program(name.c_str());
    if (!prog) {
        if (inherit_file) free(inherit_file);
        inherit_file = static_cast<char *>(xalloc(name.size() + 1));
        memcpy(inherit_file, name.c_str(), name.size() + 1);
        return false;
    }
    compiler_inherit_t inh{};
    // The reference is held by comp->inherits until epilog moves it to the finished program or
    // release_compilation drops it.
    inh.prog = reference_prog(prog, "inheritance");
    // Both offsets must be read before the copying below makes the tables longer.
    inh.function_offset = static_cast<uint16_t>(comp->slots.size());
    inh.variable_offset = static_cast<uint16_t>(comp->variables.size());
    inh.modifiers = static_cast<uint16_t>(modifiers & CT_MODIFIER_MASK);
    comp->inherits.push_back(inh);
    int inherit_index = static_cast<int>(comp->inherits.size()) - 1;
    // Classes first: the types of the copied variables name them.
    copy_classes(prog);
    copy_variables(prog, modifiers & CT_MODIFIER_MASK);
    copy_functions(prog, inherit_index, modifiers);
    if (prog->num_defined_functions > 0 && prog->defined_functions[prog->num_defined_functions - 1].name[0] == '#')
        generate_inherited_init_call(inherit_index, prog->num_runtime_functions - 1);
    return true;
}

// Resolves calls such as ::foo() or room::foo() to an inherit and a slot number in it. The first
// inherit in source order that has the function is used. Null is returned, with an error reported,
// when the function is private or not found.
parse_node_t *arrange_call_inherited(const char *full_name, arg_list_t &args) {
    std::string full = full_name;
    std::string prefix, name = full;
    size_t pos = full.rfind("::");
    if (pos != std::string::npos) {
        prefix = full.substr(0, pos);
        name = full.substr(pos + 2);
    }
    // If no shared string with this text exists, no loaded program can have a function of that
    // name, and the loop is skipped.
    const char *shared = findstring(name.c_str());
    for (size_t i = 0; shared && i < comp->inherits.size(); i++) {
        const compiler_inherit_t &inh = comp->inherits[i];
        if (!prefix.empty()) {
            std::string file = strip_c(inh.prog->name);
            // The prefix must match the whole path or its end after a slash: "room" fits
            // "std/room" but not "std/bedroom".
            if (file != prefix && !(file.size() > prefix.size() &&
                                    file.compare(file.size() - prefix.size() - 1, prefix.size() + 1, "/" + prefix) == 0))
                continue;
        }
        // Look the name up in the defined functions, then in the inherits
        // from last to first.
        struct finder_t {
            static int find(program_t *p, const char *shared_name, int *offset, bool *is_private) {
                int d = find_defined_function(p, shared_name);
                if (d >= 0) {
                    int slot = p->defined_functions[d].slot;
                    uint16_t f = p->function_flags[slot];
                    if (!(f & (FN_UNDEFINED | FN_PROTOTYPE))) {
                        *is_private = f & MOD_PRIVATE;
                        return slot;
                    }
                }
                for (int k = p->num_inherits - 1; k >= 0; k--) {
                    int inner_offset = 0;
                    int s = find(p->inherits[k].program, shared_name, &inner_offset, is_private);
                    if (s >= 0) {
                        // Privacy adds up along the path: one private inherit in between is enough
                        // to make the function private for the caller.
                        if (p->inherits[k].inherit_modifiers & MOD_PRIVATE) *is_private = true;
                        *offset += p->inherits[k].function_offset + inner_offset;
                        return s;
                    }
                }
                return -1;
            }
        };
        int offset = 0;
        bool is_private = false;
        int slot = finder_t::find(inh.prog, shared, &offset, &is_private);
        if (slot < 0) continue;
        if (is_private || (inh.modifiers & MOD_PRIVATE)) {
            yyerror("Called function is private.");
            return nullptr;
        }
        // find returns the slot within the program that defines the function and collects the
        // offsets separately. Slot 2 in a program at offset 4 within one at offset 10 becomes 16
        // in the directly inherited program.
        slot += offset;
        function_target_t t = resolve_function_slot(inh.prog, slot);
        int type = inherited_type(t.prog, t.prog->defined_functions[t.definition].return_type) & CT_TYPE_MASK;
        parse_node_t *n = new_node();
        n->kind = NODE_CALL_INHERITED;
        n->v.number = static_cast<int32_t>(i);
        n->l.number = slot;
        n->r.expr = args.head;
        n->type = static_cast<uint8_t>(type);
        return n;
    }
    yyerror(("No such inherited function " + name).c_str());
    return nullptr;
}

// ---- switch tables ----

parse_node_t *prepare_cases(parse_node_t *node, int first_label) {
    // comp->cases works as a stack for nested switches: the labels from first_label on belong to
    // this switch and are removed, leaving those of the enclosing one.
    std::vector<case_label_t> labels(comp->cases.begin() + first_label, comp->cases.end());
    comp->cases.resize(first_label);
    bool strings = ps.context & SWITCH_STRINGS;
    bool ranges = ps.context & SWITCH_RANGES;
    // The default label goes first. Strings are ordered by address, not by text, and a label that
    // is not a string in a string switch sorts as zero.
    std::stable_sort(labels.begin(), labels.end(), [strings](const case_label_t &a, const case_label_t &b) {
        if (a.kind == CASE_DEFAULT || b.kind == CASE_DEFAULT) return a.kind == CASE_DEFAULT && b.kind != CASE_DEFAULT;
        if (strings) {
            uintptr_t ka = a.kind == CASE_STRING ? reinterpret_cast<uintptr_t>(a.str) : 0;
            uintptr_t kb = b.kind == CASE_STRING ? reinterpret_cast<uintptr_t>(b.str) : 0;
            return ka < kb;
        }
        return a.key < b.key;
    });
    if (ranges) {
        const case_label_t *prev = nullptr;
        for (const case_label_t &l : labels) {
            if (l.kind == CASE_DEFAULT) continue;
            if (prev) {
                // Relies on the sorted order. After a range 1..5, a label 4 is not above the
                // previous high end of 5, so the pair is reported.
                int prev_high = prev->is_range ? prev->high : prev->key;
                if (l.key <= prev_high) {
                    std::string msg = "Overlapping cases: " + std::string(current_file) + ":" +
                                      std::to_string(prev->line) + " and " + std::string(current_file) + ":" +
                                      std::to_string(l.line) + ".";
                    yyerror(msg.c_str());
                }
            }
            prev = &l;
        }
    }
    bool direct = !strings && !ranges;
    int count = 0;
    for (const case_label_t &l : labels)
        if (l.kind != CASE_DEFAULT) count++;
    if (direct && count > 0) {
        int32_t prev = 0;
        bool first = true;
        for (const case_label_t &l : labels) {
            if (l.kind == CASE_DEFAULT) continue;
            // The sum is done in 64 bits because prev may be the largest 32-bit value. Keys 3, 4,
            // 5 keep the direct form, while 3, 5 fall back to a table of numbers, as do repeated
            // keys.
            if (!first && static_cast<int64_t>(l.key) != static_cast<int64_t>(prev) + 1) direct = false;
            prev = l.key;
            first = false;
        }
    } else {
        direct = false;
    }
    node->kind = strings ? NODE_SWITCH_STRINGS : ranges ? NODE_SWITCH_RANGES : direct ? NODE_SWITCH_DIRECT
                                                                                  : NODE_SWITCH_NUMBERS;
    node->v.number = add_switch_table(labels);
    return node;
}

// ---- the compile driver ----

bool program_limit_passed() {
    const char *limit = nullptr;
    if (mem_block[A_PROGRAM].current_size > MAX_CODE_SIZE) limit = "Program too large";
    // Records displaced by inherited definitions are dropped at the end, so
    // the records are counted there only; there is never more than one of
    // this file per runtime slot.
    program_counts_t counts{0,
                            static_cast<int>(comp->variables.size()),
                            static_cast<int>(comp->inherits.size()),
                            static_cast<int>(comp->classes.size()),
                            static_cast<int>(comp->strings.size()),
                            static_cast<int>(comp->slots.size()),
                            0};
    if (!limit) limit = program_limit_error(counts);
    if (!limit) return false;
    yyerror(limit);
    return true;
}

namespace {

// Just the sizes are reset, so the allocated blocks are used again by the next compilation.
void reset_areas() {
    for (mem_block_t &m : mem_block) m.current_size = 0;
    current_block = A_PROGRAM;
}

void lex_error(const char *message) { yyerror(message); }
void lex_warning(const char *message) { yywarn(message); }

// Sets up the state shared by the whole compilation. The order matters: comp and the empty hash
// chains must exist before the file name is stored as the first program string, and the lexer
// callbacks must be in place before start_new_file.
void prolog(int fd, const char *name) {
    num_parse_error = 0;
    if (inherit_file) free(inherit_file);
    inherit_file = nullptr;
    global_modifiers = 0;
    var_defined = 0;
    exact_types = 0;
    comp = new compilation_t;
    for (uint16_t &h : string_hash_heads) h = NO_STRING;
    string_next.clear();
    freed_string = -1;
    file_runs.clear();
    file_run_lines = 0;
    saved_local_frames.clear();
    current_number_of_locals = 0;
    max_num_locals = 0;
    reset_areas();
    init_generator();
    current_file = make_shared_string(name);
    current_file_id = add_program_file(name, true);
    lex_client.error = lex_error;
    lex_client.warning = lex_warning;
    lex_client.add_include_file = lex_add_include;
    lex_client.file_run = lex_file_run;
    ident_class_name = class_name;
    compilation_in_progress = true;
    start_new_file(fd);
}

// Releases everything the compilation holds (after success or failure).
void release_compilation() {
    // prolog may fail before comp exists, and epilog may already have handed things over. Whatever
    // was handed over has been nulled or cleared in comp, so it is not released twice here.
    if (comp) {
        for (compiler_slot_t &s : comp->slots) free_string(s.name);
        for (compiler_function_t &f : comp->functions)
            if (f.name) free_string(f.name);
        for (compiler_variable_t &v : comp->variables) free_string(v.name);
        for (compiler_inherit_t &i : comp->inherits)
            if (i.prog) free_prog(i.prog, true);
        for (char *s : comp->strings)
            if (s) free_string(s);
        delete comp;
        comp = nullptr;
    }
    end_new_file();
    reset_lex_client();
    ident_class_name = nullptr;
    // The locals must give up their identifiers before free_unused_identifiers runs, since
    // pop_n_locals still writes to them.
    clean_up_locals();
    saved_local_frames.clear();
    release_generator();
    release_tree();
    scratch_destroy();
    free_unused_identifiers();
    if (current_file) {
        free_string(current_file);
        current_file = nullptr;
    }
    compilation_in_progress = false;
}

// Turns the collected tables into a program. Slots and aliases are settled first, then ownership
// moves from comp to parts, and finally the limits are checked and the program is made. The
// compilation is released on each way out, and null means that there is no program.
program_t *epilog() {
    if (num_parse_error || inherit_file) {
        release_compilation();
        return nullptr;
    }
    // By now the warnings settled by a definition in this file have been removed, so the remaining
    // ones can be printed.
    for (const std::vector<char> &w : comp->pending_warnings) {
        std::string text(w.begin(), w.end());
        yywarn(text.c_str());
    }
    int absolute_last = current_line + current_line_base;
    if (mem_block[A_INITIALIZER].current_size > 0) {
        finish_initializer();
        int saved_exact = exact_types;
        // A nonzero value makes define_new_function mark the initializer as strictly typed,
        // whatever the source file chose; the old setting is put back afterwards.
        exact_types = CT_VOID;
        // Defined after the functions of the source so that it comes last: copy_functions and
        // copy_inherited look for it at the end of the tables.
        int record = define_new_function(GLOBAL_INIT_NAME, 0, 0, MOD_PRIVATE, static_cast<int>(CT_VOID) | MOD_PRIVATE);
        exact_types = saved_exact;
        // The address is the current end of the main code and must be taken before the initializer
        // code is appended there.
        comp->functions[record].address = static_cast<uint16_t>(mem_block[A_PROGRAM].current_size);
        append_initializer_code(absolute_last);
    }
    end_line_records();
    // Copied slots become inherited; aliases of local or merged definitions
    // take a copy of their target.
    for (compiler_slot_t &s : comp->slots) {
        if ((s.flags & FN_COPIED) && (s.flags & FN_UNDEFINED) && !(s.flags & FN_ALIAS)) {
            s.flags |= FN_INHERITED;
            if (!(s.flags & FN_PROTOTYPE)) s.flags &= static_cast<uint16_t>(~FN_UNDEFINED);
        }
    }
    for (compiler_slot_t &s : comp->slots) {
        if (!(s.flags & FN_ALIAS)) continue;
        const compiler_slot_t &t = comp->slots[s.count];
        bool defined_here = !(t.flags & (FN_INHERITED | FN_UNDEFINED | FN_COPIED)) && !t.def_prog;
        // Suppose foo comes from two parents: slot 0 ends with a count of 2, and the alias holds 0
        // in its count field. The alias then copies slot 0, so a call through either number
        // reaches the same definition. A target with a count of 1 that is not defined here leaves
        // the alias as it was.
        if (defined_here || t.count > 1) {
            s.inherit_index = t.inherit_index;
            s.inherited_slot = t.inherited_slot;
            s.num_args = t.num_args;
            s.num_locals = t.num_locals;
            s.definition = t.definition;
            s.def_prog = t.def_prog;
            s.def_index = t.def_index;
            s.flags = static_cast<uint16_t>(t.flags | FN_ALIAS);
        }
    }
    if (mem_block[A_PROGRAM].current_size > MAX_CODE_SIZE) {
        yyerror("Program too large");
        release_compilation();
        return nullptr;
    }
    program_parts_t parts;
    parts.name = ref_string(current_file);
    parts.code.assign(mem_block[A_PROGRAM].block, mem_block[A_PROGRAM].block + mem_block[A_PROGRAM].current_size);
    for (compiler_function_t &f : comp->functions) {
        function_def_t d{};
        d.name = f.name;
        // The name now belongs to parts. Clearing it here stops release_compilation from freeing
        // it too.
        f.name = nullptr;
        d.return_type = f.return_type;
        d.slot = f.slot;
        d.address = f.address;
        parts.functions.push_back(d);
        parts.argument_type_start.push_back(f.arg_type_start);
    }
    for (compiler_slot_t &s : comp->slots) {
        function_slot_t fs{};
        // An inherited slot stores where to look in the parent, and a local one stores its counts
        // and record number. Which half is valid depends on FN_INHERITED, so the flags must be
        // saved with the slot.
        if (s.flags & FN_INHERITED) {
            fs.inh.inherit_index = s.inherit_index;
            fs.inh.inherited_slot = s.inherited_slot;
        } else {
            fs.def.num_args = s.num_args;
            fs.def.num_locals = s.num_locals;
            fs.def.definition = s.definition;
        }
        parts.slots.push_back(fs);
        parts.flags.push_back(static_cast<uint16_t>(s.flags & ~FN_NO_MORE_MESSAGES));
    }
    parts.save_types = (pragmas & PRAGMA_SAVE_TYPES) != 0;
    if (parts.save_types) parts.argument_types = comp->argument_types;
    else parts.argument_type_start.assign(parts.functions.size(), NO_ARGUMENT_TYPES);
    for (const compiler_class_t &c : comp->classes) parts.classes.push_back({c.name, c.size, c.first});
    for (const compiler_member_t &m : comp->members) parts.class_members.push_back({m.name, m.type});
    // Slots freed in the middle of the table hold an empty string.
    for (char *&str : comp->strings)
        if (!str) str = make_shared_string("");
    parts.strings = comp->strings;
    // The references moved with the pointers, so the table is emptied to keep release_compilation
    // away from them.
    comp->strings.clear();
    for (char *n : comp->own_var_names) parts.variable_names.push_back(ref_string(n));
    parts.variable_types = comp->own_var_types;
    for (compiler_inherit_t &i : comp->inherits) {
        parts.inherits.push_back({i.prog, i.function_offset, i.variable_offset, i.modifiers});
        i.prog = nullptr;
    }
    parts.num_variables = static_cast<int>(comp->variables.size());
    ident_hash_elem_t *hb = lookup_ident("heart_beat");
    parts.heart_beat_index = hb && hb->function_index >= 0 ? hb->function_index : -1;
    int64_t lines_done = file_run_lines;
    // Lines after the last run reported by the lexer belong to the main file. Its id is 1 because
    // prolog stores its name at string index 0.
    if (absolute_last > lines_done) file_runs.push_back({static_cast<int>(absolute_last - lines_done), 1});
    program_counts_t counts{parts.code.size(), parts.num_variables, static_cast<int>(parts.inherits.size()),
                            static_cast<int>(parts.classes.size()), static_cast<int>(parts.strings.size()),
                            static_cast<int>(parts.slots.size()), static_cast<int>(parts.functions.size())};
    // Outside the parse the tables can pass their limits without an exception, as when the
    // initializer takes one more slot, so the final sizes are tested here.
    const char *limit = program_limit_error(counts);
    if (!limit && absolute_last > MAX_ABSOLUTE_LINE) limit = "Too many lines in the program";
    if (!limit && !make_line_block(file_runs, line_pieces(), parts.line_block)) limit = "Too many lines in the program";
    if (limit) {
        yyerror(limit);
        // The parts own their strings and programs now: release them.
        for (function_def_t &d : parts.functions) free_string(d.name);
        for (char *s : parts.strings)
            if (s) free_string(s);
        for (char *s : parts.variable_names) free_string(s);
        for (inherit_entry_t &i : parts.inherits) free_prog(i.program, true);
        free_string(parts.name);
        release_compilation();
        return nullptr;
    }
    program_t *prog = make_program(parts);
    // Must come before release_compilation, which deletes comp and the list of includes with it.
    if (pragmas & PRAGMA_SAVE_BINARY) save_binary(prog, comp->includes);
    release_compilation();
    return prog;
}

}  // namespace

// Returns the finished program, or null after compile errors or when a parent has to be loaded
// first; inherit_file tells the two apart. Exceptions pass on to the caller after the clean-up.
program_t *compile_file(int fd, const char *name) {
    // The compiler keeps its state in globals, so compilations can't nest. This test stays outside
    // the try block, because the handler would release the state of the compilation that is still
    // running.
    if (compilation_in_progress) error("Object cannot be loaded during compilation.\n");
    std::string path = "/" + std::string(name);
    if (!compiler_hooks.valid_compile(path.c_str())) error("Permission to compile denied by master.\n");
    try {
        prolog(fd, name);
        // Set around yyparse alone, so that tables growing during epilog don't raise
        // parse_abandoned_t. The handler clears it as well, or the next compilation would start
        // with it set.
        parse_running = true;
        yyparse();
        parse_running = false;
        return epilog();
    } catch (...) {
        parse_running = false;
        release_compilation();
        throw;
    }
}
