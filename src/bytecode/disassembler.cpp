// dump_prog: the program dump and its instruction listing. Every operand is
// range-checked against the program's tables before it is used, so a dump
// of damaged code prints markers instead of reading outside the program.
#include "bytecode/disassembler.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "bytecode/bytecode.h"
#include "bytecode/code_walk.h"
#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "bytecode/simul_table.h"


namespace {

// Characters shown of a string in the string table, and of an operand.
constexpr size_t DUMP_STRING_CHARS = 32;
constexpr size_t OPERAND_STRING_CHARS = 29;
constexpr int CODE_BYTES_PER_LINE = 16;
// The letter at index i stands for bit i of the flags, so the order of the letters matters.
// NUM_FLAG_LETTERS leaves out the terminating NUL: 8 - 1 = 7, the width of the flags column.
constexpr const char FLAG_LETTERS[] = "iuspdav";
constexpr int NUM_FLAG_LETTERS = sizeof FLAG_LETTERS - 1;

void appendf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &out, const char *fmt, ...) {
    // One call adds at most 255 characters; vsnprintf cuts off the rest. Program strings are
    // therefore joined with + in string_operand and not formatted through here.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    out += buf;
}

// At most max characters of s, newlines written as "\n".
std::string escaped(const char *s, size_t max) {
    // The limit counts characters read from s, not characters written: "a\nb" with max 2 gives
    // three characters, because the newline becomes a backslash and an n.
    std::string out;
    for (size_t i = 0; i < max && s[i]; i++) {
        if (s[i] == '\n') out += "\\n";
        else out += s[i];
    }
    return out;
}

// Clear bits become '-', so the result has a fixed width: flags 0x5 give "i-s----". Bits above the
// last letter are not shown.
std::string flag_letters(uint16_t flags) {
    std::string out;
    for (int i = 0; i < NUM_FLAG_LETTERS; i++) out += (flags & (1 << i)) ? FLAG_LETTERS[i] : '-';
    return out;
}

// Name of runtime slot `slot` of prog, following inherits.
std::string slot_name(program_t *prog, int slot) {
    // The slot comes straight from an operand, so it is checked before resolve_function_slot gets
    // it.
    if (slot < 0 || slot >= prog->num_runtime_functions) return "<out of range " + std::to_string(slot) + ">";
    // The definition may belong to an inherited program, so its index is checked against, and
    // looked up in, t.prog and not prog.
    function_target_t t = resolve_function_slot(prog, slot);
    if (t.definition >= t.prog->num_defined_functions) return "<undefined>";
    return t.prog->defined_functions[t.definition].name;
}

// Callers pass an unsigned byte or short from the code, so index cannot be negative and only the
// upper bound needs a test.
std::string string_operand(const program_t *prog, int index) {
    std::string out;
    if (index >= prog->num_strings) appendf(out, "<out of range %d>", index);
    else out = "\"" + escaped(prog->strings[index], OPERAND_STRING_CHARS) + "\"";
    return out;
}

std::string global_operand(const program_t *prog, int index) {
    if (index >= prog->num_variables) return "<out of range " + std::to_string(index) + ">";
    return variable_name(prog, index);
}

// Shows the absolute target first and then the distance as stored in the code, both in hex: target
// 0x16 with offset 5 prints "0016 (0005)".
std::string branch_text(long target, int offset) {
    std::string out;
    appendf(out, "%04lx (%04x)", target, offset);
    return out;
}

void dump_header(const program_t *prog, FILE *f) {
    fprintf(f, "NAME: /%s\n", prog->name);
    fprintf(f, "INHERITS:\n");
    fprintf(f, "\tname                    fio    vio\n");
    fprintf(f, "\t----------------        ---    ---\n");
    for (int i = 0; i < prog->num_inherits; i++)
        fprintf(f, "\t%-20s  %5d  %5d\n", prog->inherits[i].program->name, prog->inherits[i].function_offset,
                prog->inherits[i].variable_offset);
    fprintf(f, "PROGRAM:");
    for (int i = 0; i < prog->code_size; i++) {
        // The line break comes before each group of 16 bytes, so the last group is ended by the
        // fputc below. Addresses are in hex, but the bytes themselves are in decimal.
        if (i % CODE_BYTES_PER_LINE == 0) fprintf(f, "\n\t%04x: ", i);
        fprintf(f, "%02d ", prog->code[i]);
    }
    fputc('\n', f);
}

void dump_functions(program_t *prog, FILE *f) {
    fprintf(f, "FUNCTIONS:\n");
    fprintf(f, "      name                  offset    flags  fio  # locals  # args\n");
    fprintf(f, "      --------------------  ------  -------  ---  --------  ------\n");
    for (int i = 0; i < prog->num_runtime_functions; i++) {
        uint16_t flags = prog->function_flags[i];
        function_slot_t s = find_func_entry(prog, i);
        std::string name = slot_name(prog, i);
        // The flag decides which half of the slot entry is meaningful. For an inherited slot the
        // offset column shows the index of the inherit and the last number is the slot there;
        // otherwise the column shows the index of the definition.
        if (flags & FN_INHERITED)
            fprintf(f, "%4d: %-20s  %5d  %7s %5d\n", i, name.c_str(), s.inh.inherit_index,
                    flag_letters(flags).c_str(), s.inh.inherited_slot);
        else
            fprintf(f, "%4d: %-20s  %5d  %7s      %7d   %5d\n", i, name.c_str(), s.def.definition,
                    flag_letters(flags).c_str(), s.def.num_locals, s.def.num_args);
    }
}

void dump_variables_and_strings(const program_t *prog, FILE *f) {
    fprintf(f, "VARIABLES:\n");
    // Lists only the program's own variables, while the indexes that global_operand accepts run up
    // to num_variables.
    for (int i = 0; i < prog->num_own_variables; i++) fprintf(f, "%4d: %-12s\n", i, prog->variable_names[i]);
    fprintf(f, "STRINGS:\n");
    for (int i = 0; i < prog->num_strings; i++)
        fprintf(f, "%4d: %s\n", i, escaped(prog->strings[i], DUMP_STRING_CHARS).c_str());
}

// Name printed for the instruction at pc, and its efun token (or 0).
const char *instruction_name(const unsigned char *pc, int *token) {
    int op = *pc;
    *token = 0;
    // The selector follows the opcode directly in F_EFUN0..F_EFUN3, but in F_EFUNV the argument
    // count comes first, which puts it at pc[2]. Both need EFUN_ESCAPE_BASE added back, the
    // reverse of encode_efun_call.
    if (op >= F_EFUN0 && op <= F_EFUN3) *token = pc[1] + EFUN_ESCAPE_BASE;
    else if (op == F_EFUNV) *token = pc[2] + EFUN_ESCAPE_BASE;
    else if (op >= ONEARG_BASE) *token = op;
    // Zero can mean "no efun" because efun tokens start at ONEARG_BASE. The name may sit in
    // query_instr_name's static buffer, so it has to be printed before that function is called
    // again.
    if (*token) return query_instr_name(*token);
    if (op == F_PUSH) return "push";
    return query_instr_name(op);
}

// q points at the count byte. The top two bits of an item pick the kind and the low six are the
// index: 0xC2 gives kind 3 and index 2, "local 2". Indexes are printed as plain numbers and never
// looked up, so they need no range check.
std::string push_items(const unsigned char *q) {
    static const char *const kinds[] = {"string", "number", "global", "local"};
    std::string out;
    for (int i = 0; i < q[0]; i++) {
        uint8_t item = q[1 + i];
        if (i) out += ", ";
        appendf(out, "%s %i", kinds[(item & PUSH_WHAT) >> 6], item & PUSH_MASK);
    }
    return out;
}

// q is the code offset of the kind byte. The listing goes on into the embedded body, since
// instruction_size counts only the header; the "Code:" line introduces those instructions.
std::string constructor_text(program_t *prog, const unsigned char *code, long q) {
    const unsigned char *p = code + q;
    std::string out;
    switch (p[0]) {
    case FP_LOCAL:
        out = "<local_fun> " + slot_name(prog, load_short(p + 1));
        break;
    case FP_EFUN:
        appendf(out, "<efun> %s", get_f_name(load_short(p + 1)));
        break;
    case FP_SIMUL: {
        int s = load_short(p + 1);
        const char *name = simul_efun_name(s);
        if (name) appendf(out, "<simul_efun> \"%s\"", name);
        else appendf(out, "<simul_efun> \"%d\"", s);
        break;
    }
    case FP_FUNCTIONAL:
    case FP_FUNCTIONAL | FP_NOT_BINDABLE:
        appendf(out, "<functional, %d args>\nCode:", p[1]);
        break;
    // Only the anonymous kinds get here, because instruction_size returns 0 for an unknown kind
    // and the walk stops before printing it.
    default:  // anonymous function
        // The header is kind, argument count, local count and a short length, 5 bytes from q. With
        // q = 0x10 and length 0x20 the body ends at 0x35.
        appendf(out, "<anonymous function, %d args, %d locals, ends at %04lx>\nCode:", p[1], p[2],
                q + 5 + load_short(p + 3));
        break;
    }
    return out;
}

// Operand text of the instruction at pos (its opcode) in prog's code.
std::string operand_text(program_t *prog, long pos, int token) {
    const unsigned char *code = prog->code;
    const unsigned char *p = code + pos;
    // Offset of the first operand byte. Branch distances count from the position of their own
    // operand short, so the cases below add to q whatever operands stand before that short.
    long q = pos + 1;
    int op = *p;
    std::string out;
    // An efun call shows its argument count only where the count can vary. One-byte efuns take
    // exactly one argument, which check_instr_tables enforces, so op - F_EFUN0 is reached only for
    // F_EFUN0..F_EFUN3.
    if (token) {
        const instr_t &e = instrs[token];
        if (op == F_EFUNV) appendf(out, "%d", p[1]);
        else if (e.min_args != e.max_args) appendf(out, "%d", op - F_EFUN0);
        return out;
    }
    switch (op) {
    case F_PUSH:
        return push_items(p + 1);
    case F_NUMBER:
        appendf(out, "%d", load_int(p + 1));
        break;
    case F_REAL:
        appendf(out, "%f", static_cast<double>(load_real(p + 1)));
        break;
    case F_BYTE:
    case F_MEMBER:
    case F_MEMBER_LVALUE:
    case F_SSCANF:
    case F_PARSE_COMMAND:
        appendf(out, "%d", p[1]);
        break;
    // The byte holds the magnitude and the opcode supplies the sign: 5 is shown as -5.
    case F_NBYTE:
        appendf(out, "-%d", p[1]);
        break;
    case F_STRING:
        return string_operand(prog, load_short(p + 1));
    case F_SHORT_STRING:
        return string_operand(prog, p[1]);
    case F_AGGREGATE:
    case F_AGGREGATE_ASSOC:
        appendf(out, "%d", load_short(p + 1));
        break;
    case F_BRANCH_WHEN_ZERO:
    case F_BRANCH_WHEN_NON_ZERO:
    case F_BRANCH:
    case F_BRANCH_NE:
    case F_BRANCH_GE:
    case F_BRANCH_LE:
    case F_BRANCH_EQ:
    case F_LOR:
    case F_LAND:
        // Same arithmetic as branch_forward: an opcode at 0x10 with offset 5 has q = 0x11 and goes
        // to 0x16.
        return branch_text(q + load_short(p + 1), load_short(p + 1));
    case F_BBRANCH_WHEN_ZERO:
    case F_BBRANCH_WHEN_NON_ZERO:
    case F_BBRANCH:
    case F_BBRANCH_LT:
    case F_NEXT_FOREACH:
        // Same arithmetic as branch_backward: an opcode at 0x20 with offset 0x0B has q = 0x21 and
        // goes back to 0x16.
        return branch_text(q - load_short(p + 1), load_short(p + 1));
    case F_FOREACH: {
        uint8_t flags = p[1];
        appendf(out, "(%s) %s %i", (flags & FOREACH_MAPPING) ? "mapping" : "array",
                (flags & FOREACH_LEFT_GLOBAL) ? "global" : "local", p[2]);
        // The byte p[3] belongs to this instruction only when the mapping flag is set;
        // instruction_size counts it by the same test, and the two must agree.
        if (flags & FOREACH_MAPPING)
            appendf(out, ", %s %i", (flags & FOREACH_RIGHT_GLOBAL) ? "global" : "local", p[3]);
        break;
    }
    // Two local indexes come before the distance, so it counts from q + 2: at 0x40 with offset
    // 0x13 the target is 0x41 + 2 - 0x13 = 0x30.
    case F_LOOP_COND_LOCAL:
        appendf(out, "LV%d < LV%d bbranch_when_non_zero %s", p[1], p[2],
                branch_text(q + 2 - load_short(p + 3), load_short(p + 3)).c_str());
        break;
    // A local index and a 4-byte integer come first, which puts the distance at q + 5.
    case F_LOOP_COND_NUMBER:
        appendf(out, "LV%d < %d bbranch_when_non_zero %s", p[1], load_int(p + 2),
                branch_text(q + 5 - load_short(p + 6), load_short(p + 6)).c_str());
        break;
    case F_WHILE_DEC:
        appendf(out, "LV%d--, branch %s", p[1], branch_text(q + 1 - load_short(p + 2), load_short(p + 2)).c_str());
        break;
    case F_LOOP_INCR:
    case F_TRANSFER_LOCAL:
    case F_LOCAL:
    case F_LOCAL_LVALUE:
    case F_VOID_ASSIGN_LOCAL:
        appendf(out, "LV%d", p[1]);
        break;
    case F_CATCH:
        appendf(out, "%04lx", q + load_short(p + 1));
        break;
    case F_CALL:
        appendf(out, "%-12s %5d", slot_name(prog, load_short(p + 1)).c_str(), p[3]);
        break;
    case F_CALL_INHERITED: {
        int i = p[1], f = load_short(p + 2);
        if (i >= prog->num_inherits) {
            appendf(out, "<out of range %d>", i);
            break;
        }
        // f is a slot of the inherited program, so both the range check and the name lookup use
        // that program's tables.
        program_t *inherited = prog->inherits[i].program;
        if (f >= inherited->num_runtime_functions)
            appendf(out, "<out of range in %30s - %d>", inherited->name, f);
        else
            appendf(out, "%30s::%-12s %5d", inherited->name, slot_name(inherited, f).c_str(), p[4]);
        break;
    }
    case F_GLOBAL:
    case F_GLOBAL_LVALUE:
        return global_operand(prog, p[1]);
    case F_FUNCTION_CONSTRUCTOR:
        return constructor_text(prog, code, q);
    case F_SIMUL_EFUN: {
        int s = load_short(p + 1);
        const char *name = simul_efun_name(s);
        if (name) appendf(out, "\"%s\" %d", name, p[3]);
        else appendf(out, "\"%d\" %d", s, p[3]);
        break;
    }
    case F_NEW_CLASS:
    case F_NEW_EMPTY_CLASS: {
        int c = p[1];
        // Two indexes are checked in turn: the class number, and then the string index of its
        // name, which is read only if the class exists.
        if (c >= prog->num_classes || prog->classes[c].name >= prog->num_strings) appendf(out, "<out of range %d>", c);
        else out = prog->strings[prog->classes[c].name];
        break;
    }
    case F_EXPAND_VARARGS:
        if (p[1]) appendf(out, "%d from top of stack", p[1]);
        else out = "top of stack";
        break;
    // Instructions without operands end up here and get an empty text. F_SWITCH does not come this
    // way, as disassemble prints its header itself.
    default:
        break;
    }
    return out;
}

void dump_switch_table(const program_t *prog, FILE *f, size_t at, size_t start, size_t end) {
    const unsigned char *code = prog->code;
    uint8_t type = code[at + SWITCH_TYPE_OFFSET];
    fprintf(f, "      switch table (for %04zx)\n", at);
    if (switch_is_direct(type)) {
        // The sizes are unsigned, so a table shorter than its minimum key would make keys_end wrap
        // round.
        if (end - start < SWITCH_DIRECT_MIN_SIZE) return;
        size_t keys_end = end - SWITCH_DIRECT_MIN_SIZE;
        int32_t min = load_int(code + keys_end);
        // Entries hold only targets; the key is the minimum plus the position. A 10-byte table
        // with minimum 5 has 6 bytes of targets, for the keys 5, 6 and 7.
        for (size_t p = start; p + 2 <= keys_end; p += 2)
            fprintf(f, "\t%2d: %04x\n", static_cast<int>(min + static_cast<int32_t>((p - start) / 2)),
                    load_short(code + p));
        fprintf(f, "\tminval = %d\n", min);
    } else if (switch_is_string(type)) {
        for (size_t p = start; p + SWITCH_STRING_ENTRY_SIZE <= end; p += SWITCH_STRING_ENTRY_SIZE) {
            uintptr_t key = load_pointer_key(code + p);
            int target = load_short(code + p + SWITCH_STRING_KEY_SIZE);
            const char *text = nullptr;
            // The key is an address and is only compared with the program's strings, never
            // followed, so a key that matches none of them prints a marker. Key 0 stands for `case
            // 0` and skips the search.
            for (int i = 0; i < prog->num_strings && key; i++)
                if (reinterpret_cast<uintptr_t>(prog->strings[i]) == key) text = prog->strings[i];
            if (!key) fprintf(f, "\t%-4d\t%04x\n", 0, target);
            else if (text) fprintf(f, "\t\"%s\"\t%04x\n", escaped(text, OPERAND_STRING_CHARS).c_str(), target);
            else fprintf(f, "\t<unknown string>\t%04x\n", target);
        }
    } else {
        // A case range appears as two lines: the low key with target 0001 (SWITCH_RANGE_LOW), then
        // the high key with the real target.
        for (size_t p = start; p + SWITCH_INT_ENTRY_SIZE <= end; p += SWITCH_INT_ENTRY_SIZE)
            fprintf(f, "\t%-4d\t%04x\n", load_int(code + p), load_short(code + p + 4));
    }
}

void disassemble(program_t *prog, FILE *f) {
    std::vector<const function_def_t *> by_address;
    for (int i = 0; i < prog->num_defined_functions; i++) by_address.push_back(&prog->defined_functions[i]);
    // Definitions need not be in code order, but the walk is, so the headings are taken from a
    // list sorted by address. The stable sort keeps definitions at the same address in table
    // order.
    std::stable_sort(by_address.begin(), by_address.end(),
                     [](const function_def_t *a, const function_def_t *b) { return a->address < b->address; });
    size_t next_function = 0;
    const unsigned char *code = prog->code;
    // The offset after the last thing printed, kept by both callbacks because walk_code reports
    // only that it stopped, not where.
    size_t stopped_at = 0;
    bool complete = walk_code(
        code, prog->code_size,
        [&](size_t pos) {
            // A loop and not a single test, because several functions can start at or before this
            // instruction and each needs its heading.
            while (next_function < by_address.size() && by_address[next_function]->address <= pos)
                fprintf(f, "\n;; Function %s\n", by_address[next_function++]->name);
            int token;
            const char *name = instruction_name(code + pos, &token);
            if (code[pos] == F_SWITCH) {
                fprintf(f, "%04zx: switch\n", pos);
                fprintf(f, "      type: %02x table: %04x-%04x deflt: %04x\n", code[pos + SWITCH_TYPE_OFFSET],
                        load_short(code + pos + SWITCH_TABLE_OFFSET), load_short(code + pos + SWITCH_END_OFFSET),
                        load_short(code + pos + SWITCH_DEFAULT_OFFSET));
            } else {
                fprintf(f, "%04zx: %s %s\n", pos, name, operand_text(prog, static_cast<long>(pos), token).c_str());
            }
            // The size cannot be 0 here: walk_code has just measured this instruction before
            // calling back.
            stopped_at = pos + instruction_size(code + pos, code + prog->code_size);
        },
        [&](size_t at, size_t start, size_t end) {
            dump_switch_table(prog, f, at, start, end);
            stopped_at = end;
        });
    // walk_code also fails when a switch table was never reached although the code ran to its end.
    // Then stopped_at equals code_size and there is no byte to show.
    if (!complete && stopped_at < prog->code_size)
        fprintf(f, "%04zx: <invalid instruction %d>\n", stopped_at, code[stopped_at]);
}

void dump_line_numbers(program_t *prog, FILE *f) {
    const char *file;
    int line;
    // Only the outcome of this lookup matters here; the line tables are read only after it has
    // succeeded.
    if (find_line(prog, prog->code, &file, &line) != LINE_FOUND) {
        fprintf(f, "Failed to load line numbers\n");
        return;
    }
    const unsigned char *block = prog->file_table;
    // The first short of the block is its total length. File runs start at byte 4 and end where
    // line_table begins; the line records fill the rest up to end.
    const unsigned char *end = block + load_short(block);
    int address = 0;
    for (const unsigned char *rec = prog->line_table; rec + 3 <= end; rec += 3) {
        fprintf(f, "%4x-%4x: %i\n", address, address + rec[0] - 1, static_cast<int16_t>(load_short(rec + 1)));
        address += rec[0];
    }
    for (const unsigned char *run = block + 4; run + 4 <= prog->line_table; run += 4) {
        int file_number = load_short(run + 2);
        // File numbers count from 1 into the string table, so 0 and numbers above num_strings
        // print "?".
        const char *name = file_number >= 1 && file_number <= prog->num_strings ? prog->strings[file_number - 1] : "?";
        fprintf(f, "%i lines from %i [%s]\n", load_short(run), file_number, name);
    }
}

}  // namespace

void dump_prog(program_t *prog, FILE *f, int flags) {
    dump_header(prog, f);
    dump_functions(prog, f);
    dump_variables_and_strings(prog, f);
    // The two flags are independent; 3 asks for both sections, always in this order.
    if (flags & DUMP_DISASSEMBLY) {
        fprintf(f, "\n;;;  *** Disassembly ***\n");
        disassemble(prog, f);
    }
    if (flags & DUMP_LINE_NUMBERS) {
        fprintf(f, "\n;;;  *** Line Number Info ***\n");
        dump_line_numbers(prog, f);
    }
}
