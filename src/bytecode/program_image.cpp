// Program images: writing a program field by field, parsing and checking an
// image (tables, texts, line numbers and a walk over the whole code), and
// building the program again through make_program, which sorts the function
// table and the string switches for the new string addresses.
#include "bytecode/program_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "bytecode/bytecode.h"
#include "bytecode/code_walk.h"
#include "bytecode/opcodes.h"
#include "bytecode/simul_table.h"
#include "values/stralloc.h"

namespace {

constexpr size_t MAX_TEXT = 0xFFFF;
// Image flags byte.
constexpr uint8_t IMAGE_ARGUMENT_TYPES = 0x1;
// A string switch key naming `case 0` in an image.
constexpr int64_t IMAGE_KEY_ZERO = -1;
// Bytes of the line-number block header and of one address-to-line record.
constexpr size_t LINE_HEADER_BYTES = 4;
// Bytes of one file run; the runs fill the space between the header and the address-to-line
// records.
constexpr size_t LINE_RUN_BYTES = 4;
constexpr size_t LINE_RECORD_BYTES = 3;

// ---- writing ----

struct writer_t {
    // The target buffer is borrowed and grows at its end, so it must outlive the writer.
    std::vector<unsigned char> &out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) {
        // store_short and store_int lay the bytes out, so reader_t has to use the matching
        // load_short and load_int.
        unsigned char b[2];
        store_short(b, v);
        out.insert(out.end(), b, b + 2);
    }
    void i32(int32_t v) {
        unsigned char b[4];
        store_int(b, v);
        out.insert(out.end(), b, b + 4);
    }
    void bytes(const unsigned char *p, size_t n) { out.insert(out.end(), p, p + n); }
    // A text: its 16-bit length, then its bytes. False when too long.
    bool text(const char *s, size_t n) {
        // The length is tested before anything is written, so a text that is too long leaves the
        // buffer as it was.
        if (n > MAX_TEXT) return false;
        u16(static_cast<uint16_t>(n));
        bytes(reinterpret_cast<const unsigned char *>(s), n);
        return true;
    }
    bool shared(const char *s) { return text(s, counted_strlen(s)); }
};

// The program keeps no total of its class members, so it is taken from the furthest end of a
// class's range. Classes with (first 0, count 3) and (first 3, count 2) give 5; a program without
// classes gives 0.
int class_member_count(const program_t *prog) {
    int n = 0;
    for (int i = 0; i < prog->num_classes; i++)
        n = std::max(n, prog->classes[i].first_member + prog->classes[i].member_count);
    return n;
}

// Declared parameters of defined function `def`.
int function_num_args(const program_t *prog, int def) {
    // The def half of the slot may be read here because a defined function's own slot is not an
    // inherited one.
    return find_func_entry(prog, prog->defined_functions[def].slot).def.num_args;
}

// Finds the length of argument_types, which the program does not store, as the furthest end of a
// function's range: a start of 4 with 2 parameters gives 6. It reads argument_type_start
// unchecked, so the caller first makes sure that the program saved its types.
int argument_type_count(const program_t *prog) {
    int n = 0;
    for (int i = 0; i < prog->num_defined_functions; i++) {
        uint16_t start = prog->argument_type_start[i];
        // Functions without recorded types must be skipped, since their marker 0xFFFF would
        // otherwise count as a huge start.
        if (start != NO_ARGUMENT_TYPES) n = std::max(n, start + function_num_args(prog, i));
    }
    return n;
}

// The code with the string switch keys turned into string-table indices,
// the positions of those switches and the simul efun numbers used. False
// when a key is not one of the program's strings.
bool relocatable_code(const program_t *prog, std::vector<unsigned char> &code, std::vector<uint16_t> &switches,
                      std::vector<uint16_t> &simul_numbers) {
    // Keys are rewritten in this copy while the walk below reads the program's own code, so the
    // running program keeps its string addresses.
    code.assign(prog->code, prog->code + prog->code_size);
    std::unordered_map<uintptr_t, int> index_of;
    // Going backwards lets the lowest index win when a string occurs twice: with the same address
    // at 5 and at 2, the entry for 2 is written last.
    for (int i = prog->num_strings - 1; i >= 0; i--) index_of[reinterpret_cast<uintptr_t>(prog->strings[i])] = i;
    bool ok = true;
    auto note_simul = [&](uint16_t n) {
        // A number is noted once, at its first use, however often the code calls it.
        if (std::find(simul_numbers.begin(), simul_numbers.end(), n) == simul_numbers.end()) simul_numbers.push_back(n);
    };
    bool walked = walk_code(
        prog->code, prog->code_size,
        [&](size_t pos) {
            if (code[pos] == F_SIMUL_EFUN) note_simul(load_short(&code[pos + 1]));
            if (code[pos] == F_FUNCTION_CONSTRUCTOR && code[pos + 1] == FP_SIMUL) note_simul(load_short(&code[pos + 2]));
        },
        [&](size_t at, size_t start, size_t end) {
            if (!switch_is_string(code[at + SWITCH_TYPE_OFFSET])) return;
            // The walk's order is kept in this list, and check_code later compares the list with
            // its own in that same order. The cast loses nothing because code_size has 16 bits.
            switches.push_back(static_cast<uint16_t>(at));
            for (size_t p = start; p + SWITCH_STRING_ENTRY_SIZE <= end; p += SWITCH_STRING_ENTRY_SIZE) {
                uintptr_t key = load_pointer_key(&code[p]);
                // A null key needs a value of its own, as index 0 is a real string: the null key
                // becomes -1 and the key for strings[0] becomes 0.
                int64_t index = IMAGE_KEY_ZERO;
                if (key) {
                    auto it = index_of.find(key);
                    if (it == index_of.end()) {
                        // An unknown key does not stop the walk, but the flag makes the whole
                        // result false, so the half-converted code is not used.
                        ok = false;
                        continue;
                    }
                    index = it->second;
                }
                store_pointer_key(&code[p], static_cast<uintptr_t>(index));
            }
        });
    return ok && walked;
}

// ---- reading ----

struct reader_t {
    const unsigned char *p;
    const unsigned char *end;
    bool ok = true;
    bool need(size_t n) {
        // The first failure sticks: later reads give 0 or null without moving, so callers can read
        // a row of fields and test ok once. Comparing with the bytes left avoids forming a pointer
        // beyond the data.
        if (ok && static_cast<size_t>(end - p) >= n) return true;
        ok = false;
        return false;
    }
    uint8_t u8() { return need(1) ? *p++ : 0; }
    uint16_t u16() {
        if (!need(2)) return 0;
        uint16_t v = load_short(p);
        p += 2;
        return v;
    }
    int32_t i32() {
        if (!need(4)) return 0;
        int32_t v = load_int(p);
        p += 4;
        return v;
    }
    const unsigned char *bytes(size_t n) {
        if (!need(n)) return nullptr;
        const unsigned char *at = p;
        p += n;
        return at;
    }
    // A text without NUL bytes (shared strings are C strings).
    std::string_view text() {
        uint16_t n = u16();
        const unsigned char *at = bytes(n);
        if (!at) return {};
        // The view points into the image data, so the data must stay in memory for as long as the
        // text is used.
        std::string_view s(reinterpret_cast<const char *>(at), n);
        // Names are later shared through a C string, where a NUL in the middle would cut the name
        // short and could make two different names equal.
        if (s.find('\0') != std::string_view::npos) ok = false;
        return s;
    }
};

// The header counts of an image block.
struct image_counts_t {
    uint16_t code_size, num_defined, num_runtime, num_strings, num_variables, num_own, num_inherits;
    uint16_t num_classes, num_members, num_argument_types;
    uint8_t flags;
    int32_t heart_beat_index;
};

// Reads the fields in exactly the order write_program_image puts them into its block; a field
// added to one must be added to the other. The names stay unset because their texts follow the
// block. After false, img may be partly filled.
bool read_block(reader_t &r, program_image_t &img, image_counts_t &c) {
    program_parts_t &parts = img.parts;
    c.code_size = r.u16();
    c.num_defined = r.u16();
    c.num_runtime = r.u16();
    c.num_strings = r.u16();
    c.num_variables = r.u16();
    c.num_own = r.u16();
    c.num_inherits = r.u16();
    c.num_classes = r.u16();
    c.num_members = r.u16();
    c.num_argument_types = r.u16();
    c.flags = r.u8();
    c.heart_beat_index = r.i32();
    if (!r.ok) return false;
    program_counts_t limits{c.code_size, c.num_variables, c.num_inherits, c.num_classes,
                            c.num_strings, c.num_runtime, c.num_defined};
    // Unknown flag bits are refused, since they could announce fields that this reader would then
    // take for something else.
    if (program_limit_error(limits) || c.num_own > c.num_variables || (c.flags & ~IMAGE_ARGUMENT_TYPES)) return false;
    if (c.heart_beat_index < -1 || c.heart_beat_index >= c.num_runtime) return false;
    parts.save_types = (c.flags & IMAGE_ARGUMENT_TYPES) != 0;
    if (!parts.save_types && c.num_argument_types) return false;

    const unsigned char *code = r.bytes(c.code_size);
    if (!code) return false;
    parts.code.assign(code, code + c.code_size);
    parts.functions.resize(c.num_defined);
    for (function_def_t &d : parts.functions) {
        // The name is filled in by make_program_from_image from the texts after the block.
        d.name = nullptr;
        d.return_type = r.u16();
        d.slot = r.u16();
        d.address = r.u16();
        d.calls = r.i32();
        d.total_time = r.i32();
        d.callee_time = r.i32();
        // The address test also refuses ADDRESS_DISPLACED, because 0xFFFF is not below a 16-bit
        // code size. No function from an image is therefore dropped when the table is sorted, and
        // names and functions stay paired.
        if (d.slot >= c.num_runtime || d.address >= c.code_size) return false;
    }
    if (parts.save_types) {
        parts.argument_types.resize(c.num_argument_types);
        for (uint16_t &t : parts.argument_types) t = r.u16();
        parts.argument_type_start.resize(c.num_defined);
        for (uint16_t &s : parts.argument_type_start) s = r.u16();
    } else {
        // The marker is filled in for all functions so that the check further down can index this
        // table whether or not types were saved.
        parts.argument_type_start.assign(c.num_defined, NO_ARGUMENT_TYPES);
    }
    // The flags come before the slots because FN_INHERITED decides which half of the union a
    // slot's four bytes are read into.
    parts.flags.resize(c.num_runtime);
    for (uint16_t &f : parts.flags) f = r.u16();
    parts.slots.resize(c.num_runtime);
    for (size_t s = 0; s < parts.slots.size(); s++) {
        function_slot_t &fs = parts.slots[s];
        if (parts.flags[s] & FN_INHERITED) {
            fs.inh.inherit_index = r.u16();
            fs.inh.inherited_slot = r.u16();
            if (fs.inh.inherit_index >= c.num_inherits) return false;
        } else {
            fs.def.num_args = r.u8();
            fs.def.num_locals = r.u8();
            fs.def.definition = r.u16();
            if (fs.def.definition >= c.num_defined) return false;
        }
    }
    // This check has to wait until flags and slots are both read. A function's slot must be one
    // defined here, or its def half would be read from inherited data. The sum is done in int and
    // cannot wrap: start 4 with 2 parameters fails against a count of 5.
    for (size_t i = 0; i < parts.functions.size(); i++) {
        const function_def_t &d = parts.functions[i];
        if (parts.flags[d.slot] & FN_INHERITED) return false;
        uint16_t start = parts.argument_type_start[i];
        if (start != NO_ARGUMENT_TYPES && start + parts.slots[d.slot].def.num_args > c.num_argument_types) return false;
    }
    parts.classes.resize(c.num_classes);
    for (class_info_t &ci : parts.classes) {
        ci.name = r.u16();
        ci.member_count = r.u16();
        ci.first_member = r.u16();
        if (ci.name >= c.num_strings || ci.first_member + ci.member_count > c.num_members) return false;
    }
    parts.class_members.resize(c.num_members);
    for (class_member_t &m : parts.class_members) {
        m.name = r.u16();
        m.type = r.u16();
        if (m.name >= c.num_strings) return false;
    }
    parts.variable_types.resize(c.num_own);
    for (uint16_t &t : parts.variable_types) t = r.u16();
    parts.inherits.resize(c.num_inherits);
    // Offsets may stay equal but not fall: variable offsets 0, 4, 4 are accepted, as happens when
    // the second inherited program has no variables. image_fits_inherits relies on this order when
    // it compares neighbours.
    int last_function = 0, last_variable = 0;
    for (inherit_entry_t &ie : parts.inherits) {
        // The image holds just the name of the inherited program; the pointer is set when the
        // program is built.
        ie.program = nullptr;
        ie.function_offset = r.u16();
        ie.variable_offset = r.u16();
        ie.inherit_modifiers = r.u16();
        if (ie.function_offset < last_function || ie.variable_offset < last_variable) return false;
        if (ie.function_offset > c.num_runtime || ie.variable_offset > c.num_variables) return false;
        last_function = ie.function_offset;
        last_variable = ie.variable_offset;
    }
    // With nothing inherited, all variables must be the program's own. The matching sum for a
    // program with inherits needs the inherited programs and is made in image_fits_inherits.
    if (c.num_inherits == 0 && c.num_variables != c.num_own) return false;
    parts.num_variables = c.num_variables;
    parts.heart_beat_index = c.heart_beat_index;
    // Data that ended early reads as zeros, which can pass the range checks above, so the reader's
    // state decides at the end.
    return r.ok;
}

// The checks of one pass over the code.
struct code_check_t {
    const program_image_t &img;
    const image_counts_t &c;
    std::vector<bool> starts;           // instruction start positions
    std::vector<size_t> targets;        // code addresses that must be instruction starts
    std::vector<uint16_t> string_switches;
    // Locals the frame running a position has: that of the function the
    // position lies in, or of the innermost function body embedded there.
    std::vector<std::pair<size_t, int>> functions;   // (address, frame size), by address
    std::vector<std::pair<size_t, int>> embedded;    // (end, frame size) of open bodies
    // The first function whose address has not been reached yet; it moves forward only.
    size_t next_function = 0;
    int frame = 0;
    bool ok = true;

    // Gives the number of locals valid at pos. Positions must come in rising order. With functions
    // at 0 (frame 3) and 40 (frame 5) and a body ending at 30 (frame 1), position 25 gives 1,
    // position 30 gives 3 again and position 40 gives 5.
    int frame_at(size_t pos) {
        while (next_function < functions.size() && functions[next_function].first <= pos) {
            frame = functions[next_function++].second;
            // A new function starts with no open bodies, so frames of the function before it
            // cannot reach into it.
            embedded.clear();
        }
        while (!embedded.empty() && embedded.back().first <= pos) embedded.pop_back();
        return embedded.empty() ? frame : embedded.back().second;
    }
    void local(int index, int limit) {
        if (index >= limit) ok = false;
    }
    void global(int index) {
        if (index >= c.num_variables) ok = false;
    }
    void string(int index) {
        if (index >= c.num_strings) ok = false;
    }
    // The range is tested at once, but whether an instruction starts there is left to check_code,
    // because a forward target has not been walked yet.
    void target(size_t at) {
        if (at >= c.code_size) ok = false;
        else targets.push_back(at);
    }
    // The distance counts from the operand, not from the opcode: a branch at 10 has its operand at
    // 11, and a distance of 7 leads to 18.
    void forward(size_t operand) { target(operand + load_short(&img.parts.code[operand])); }
    void backward(size_t operand, size_t from) {
        size_t back = load_short(&img.parts.code[operand]);
        // The test comes before the subtraction because both values are unsigned and a distance
        // larger than the position would wrap. From 50, a distance of 20 leads to 30.
        if (back > from) ok = false;
        else target(from - back);
    }

    void instruction(size_t pos);
    void table(size_t at, size_t start, size_t end);
};

void code_check_t::instruction(size_t pos) {
    const unsigned char *code = img.parts.code.data();
    const unsigned char *p = code + pos;
    // Asked for at each instruction, even one without locals, so that a function starting here is
    // entered before a body is pushed below; entering it later would clear that body's frame.
    int limit = frame_at(pos);
    starts[pos] = true;
    size_t q = pos + 1;  // the first operand
    switch (p[0]) {
    case F_PUSH:
        // One push carries p[1] items of a byte each, with the kind and the index packed together.
        // Kinds not listed here have no index into a table to check.
        for (int i = 0; i < p[1]; i++) {
            uint8_t item = p[2 + i];
            int index = item & PUSH_MASK;
            switch (item & PUSH_WHAT) {
            case PUSH_STRING: string(index); break;
            case PUSH_GLOBAL: global(index); break;
            case PUSH_LOCAL: local(index, limit); break;
            default: break;
            }
        }
        break;
    case F_STRING:
        string(load_short(p + 1));
        break;
    case F_SHORT_STRING:
        string(p[1]);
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
    case F_CATCH:
        forward(q);
        break;
    case F_BBRANCH_WHEN_ZERO:
    case F_BBRANCH_WHEN_NON_ZERO:
    case F_BBRANCH:
    case F_BBRANCH_LT:
    case F_NEXT_FOREACH:
        backward(q, q);
        break;
    case F_FOREACH: {
        // The flags tell for each loop variable whether its byte is a global or a local index; the
        // second variable is looked at only for a mapping.
        uint8_t flags = p[1];
        if (flags & FOREACH_LEFT_GLOBAL) global(p[2]);
        else local(p[2], limit);
        if (flags & FOREACH_MAPPING) {
            if (flags & FOREACH_RIGHT_GLOBAL) global(p[3]);
            else local(p[3], limit);
        }
        break;
    }
    case F_LOOP_COND_LOCAL:
        local(p[1], limit);
        local(p[2], limit);
        // The distance follows the two local indices, so it lies at pos + 3 and is also counted
        // from there.
        backward(q + 2, q + 2);
        break;
    case F_LOOP_COND_NUMBER:
        local(p[1], limit);
        // Four bytes lie between the local's index and the distance, which puts the distance at
        // pos + 6.
        backward(q + 5, q + 5);
        break;
    case F_WHILE_DEC:
        local(p[1], limit);
        backward(q + 1, q + 1);
        break;
    case F_LOOP_INCR:
    case F_TRANSFER_LOCAL:
    case F_LOCAL:
    case F_LOCAL_LVALUE:
    case F_VOID_ASSIGN_LOCAL:
        local(p[1], limit);
        break;
    case F_GLOBAL:
    case F_GLOBAL_LVALUE:
        global(p[1]);
        break;
    case F_CALL:
        if (load_short(p + 1) >= c.num_runtime) ok = false;
        break;
    case F_CALL_INHERITED:
        // The slot number in this call belongs to the inherited program, which is not known while
        // parsing, so image_fits_inherits checks it later.
        if (p[1] >= c.num_inherits) ok = false;
        break;
    case F_SIMUL_EFUN:
        // A number missing from the image's list would have no name to look up, and the remapping
        // in make_program_from_image would throw on it. The list must therefore be read before the
        // code is checked.
        if (std::find(img.simul_numbers.begin(), img.simul_numbers.end(), load_short(p + 1)) == img.simul_numbers.end())
            ok = false;
        break;
    case F_NEW_CLASS:
    case F_NEW_EMPTY_CLASS:
        if (p[1] >= c.num_classes) ok = false;
        break;
    case F_FUNCTION_CONSTRUCTOR: {
        int kind = p[1];
        switch (kind & FP_KIND_MASK) {
        case FP_LOCAL:
            if (load_short(p + 2) >= c.num_runtime) ok = false;
            break;
        case FP_EFUN: {
            int token = load_short(p + 2);
            if (token < ONEARG_BASE || token > LAST_EFUN_TOKEN) ok = false;
            break;
        }
        case FP_SIMUL:
            if (std::find(img.simul_numbers.begin(), img.simul_numbers.end(), load_short(p + 2)) ==
                img.simul_numbers.end())
                ok = false;
            break;
        default: {
            // A functional or an anonymous function: its body follows and
            // runs in a frame of its own.
            bool anonymous = (kind & FP_KIND_MASK) == FP_ANONYMOUS;
            // The two bytes just before the body hold its length. For a functional at 100 the body
            // starts at 105; a length of 20 at 103 makes it end at 125.
            size_t body = pos + (anonymous ? 6 : 5);
            int frame_size = anonymous ? p[2] + p[3] : p[2];
            size_t end = body + load_short(code + body - 2);
            if (end > c.code_size) {
                ok = false;
                break;
            }
            // A body may end exactly where the code ends. No instruction starts there, so that end
            // is not recorded as a target.
            if (end < c.code_size) targets.push_back(end);
            // The list works as a stack: a body nested in this one is pushed later and its frame
            // is used until its end is passed. The instructions of the body follow in the walk and
            // are checked against this frame.
            embedded.push_back({end, frame_size});
        }
        }
        break;
    }
    default:
        break;
    }
}

// Checks one switch table. Unlike the branch distances, the targets here are plain code addresses,
// so they are passed to target() unchanged.
void code_check_t::table(size_t at, size_t start, size_t end) {
    const unsigned char *code = img.parts.code.data();
    uint8_t type = code[at + SWITCH_TYPE_OFFSET];
    target(load_short(code + at + SWITCH_DEFAULT_OFFSET));
    // Target 0 means "no case here"; in a sorted integer table the low end
    // of a range, followed by its high end, has the marker target instead.
    auto case_target = [&](size_t p, bool range_marker_allowed) {
        uint16_t t = load_short(code + p);
        if (t == 0 || (range_marker_allowed && t == SWITCH_RANGE_LOW)) return;
        target(t);
    };
    size_t size = end - start;
    if (switch_is_direct(type)) {
        // A direct table ends in SWITCH_DIRECT_MIN_SIZE bytes that are not case targets, with
        // two-byte targets before them. A table six bytes above the minimum has three targets, and
        // the loop stops ahead of the tail.
        if (size < SWITCH_DIRECT_MIN_SIZE || (size - SWITCH_DIRECT_MIN_SIZE) % 2) ok = false;
        else
            for (size_t p = start; p + SWITCH_DIRECT_MIN_SIZE < end; p += 2) case_target(p, false);
    } else if (switch_is_int(type)) {
        // An entry is a four-byte key and its target. The range marker is accepted only while
        // another entry follows, since a low end in the last entry would have no high end.
        if (size % SWITCH_INT_ENTRY_SIZE) ok = false;
        else
            for (size_t p = start; p < end; p += SWITCH_INT_ENTRY_SIZE)
                case_target(p + 4, p + SWITCH_INT_ENTRY_SIZE < end);
    } else if (switch_is_string(type)) {
        if (size % SWITCH_STRING_ENTRY_SIZE) ok = false;
        // Noted in walk order for the comparison with the image's own list in check_code.
        string_switches.push_back(static_cast<uint16_t>(at));
        for (size_t p = start; p + SWITCH_STRING_ENTRY_SIZE <= end; p += SWITCH_STRING_ENTRY_SIZE) {
            int64_t key = static_cast<int64_t>(load_pointer_key(code + p));
            // Keys are still string indices or -1 here. make_program_from_image uses them to index
            // the strings without a further test, so a bad one has to be refused now.
            if (key != IMAGE_KEY_ZERO && (key < 0 || key >= c.num_strings)) ok = false;
            case_target(p + SWITCH_STRING_KEY_SIZE, false);
        }
    } else {
        ok = false;
    }
}

// Walks the code once, collecting instruction starts and targets, and compares them afterwards. It
// needs the functions, slots, simul numbers and string switch list of img to be read already.
bool check_code(const program_image_t &img, const image_counts_t &c) {
    code_check_t check{img, c, std::vector<bool>(c.code_size, false), {}, {}, {}, {}};
    const program_parts_t &parts = img.parts;
    for (const function_def_t &d : parts.functions) {
        const function_slot_t &s = parts.slots[d.slot];
        check.functions.push_back({d.address, s.def.num_args + s.def.num_locals});
        // A function's address must be the start of an instruction, just like a branch target.
        check.targets.push_back(d.address);
    }
    // frame_at goes through the functions by rising address, while the image may list them in
    // another order.
    std::sort(check.functions.begin(), check.functions.end());
    bool walked = walk_code(
        parts.code.data(), parts.code.size(), [&](size_t pos) { check.instruction(pos); },
        [&](size_t at, size_t start, size_t end) { check.table(at, start, end); });
    if (!walked || !check.ok) return false;
    // Only after the full walk is starts complete, so that forward and backward targets can be
    // judged alike.
    for (size_t t : check.targets)
        if (t >= c.code_size || !check.starts[t]) return false;
    // The lists must agree exactly. The loader converts keys by the image's list, so a missing
    // table would keep its indices as if they were string addresses, and an extra one would
    // overwrite other code.
    return check.string_switches == img.string_switches;
}

// Positions of the simul efun number operands, for the remapping.
std::vector<uint16_t> simul_operand_positions(const std::vector<unsigned char> &code) {
    // The number follows the opcode directly in a call but comes after the kind byte in a
    // constructor: for an instruction at 10 the position is 11 or 12.
    std::vector<uint16_t> at;
    walk_code(
        code.data(), code.size(),
        [&](size_t pos) {
            if (code[pos] == F_SIMUL_EFUN) at.push_back(static_cast<uint16_t>(pos + 1));
            if (code[pos] == F_FUNCTION_CONSTRUCTOR && code[pos + 1] == FP_SIMUL)
                at.push_back(static_cast<uint16_t>(pos + 2));
        },
        [](size_t, size_t, size_t) {});
    return at;
}

// The copy supplies the closing NUL that a view into the image does not have. The reference
// obtained goes to the program being built.
char *share(std::string_view text) { return make_shared_string(std::string(text).c_str()); }

}  // namespace

// Tests the layout of a line-number block, not its contents. The first short is the total size and
// the second is half the offset of the records. Two runs put the records at 4 + 8 = 12, stored as
// 6; five records then make the size 27.
bool valid_line_block(const unsigned char *block, size_t size) {
    if (size < LINE_HEADER_BYTES || load_short(block) != size) return false;
    size_t records = 2 * size_t(load_short(block + 2));
    return records >= LINE_HEADER_BYTES && records <= size && (records - LINE_HEADER_BYTES) % LINE_RUN_BYTES == 0 &&
           (size - records) % LINE_RECORD_BYTES == 0;
}

// Works on a buffer of its own and appends it to out at the very end, so out is unchanged when a
// key is unknown, a text is too long or a simul efun has no name.
bool write_program_image(const program_t *prog, std::vector<unsigned char> &out) {
    std::vector<unsigned char> image;
    writer_t w{image};
    std::vector<unsigned char> code;
    std::vector<uint16_t> switches, simul_numbers;
    if (!relocatable_code(prog, code, switches, simul_numbers)) return false;
    if (!w.shared(prog->name)) return false;

    std::vector<unsigned char> block;
    writer_t b{block};
    int num_members = class_member_count(prog);
    int num_argument_types = prog->argument_types ? argument_type_count(prog) : 0;
    // From here to the last inherit entry the order is the one read_block expects.
    b.u16(prog->code_size);
    b.u16(prog->num_defined_functions);
    b.u16(prog->num_runtime_functions);
    b.u16(prog->num_strings);
    b.u16(prog->num_variables);
    b.u16(prog->num_own_variables);
    b.u16(prog->num_inherits);
    b.u16(prog->num_classes);
    b.u16(static_cast<uint16_t>(num_members));
    b.u16(static_cast<uint16_t>(num_argument_types));
    b.u8(prog->argument_types ? IMAGE_ARGUMENT_TYPES : 0);
    b.i32(prog->heart_beat_index);
    // The converted copy is written, as string addresses would mean nothing in another process.
    b.bytes(code.data(), code.size());
    for (int i = 0; i < prog->num_defined_functions; i++) {
        const function_def_t &d = prog->defined_functions[i];
        b.u16(d.return_type);
        b.u16(d.slot);
        b.u16(d.address);
        b.i32(d.calls);
        b.i32(d.total_time);
        b.i32(d.callee_time);
    }
    if (prog->argument_types) {
        for (int i = 0; i < num_argument_types; i++) b.u16(prog->argument_types[i]);
        for (int i = 0; i < prog->num_defined_functions; i++) b.u16(prog->argument_type_start[i]);
    }
    for (int s = 0; s < prog->num_runtime_functions; s++) b.u16(prog->function_flags[s]);
    for (int s = 0; s < prog->num_runtime_functions; s++) {
        // Slots that the compressed table does not store are worked out here, so the image lists
        // all of them and make_program can compress them afresh.
        function_slot_t fs = find_func_entry(prog, s);
        if (prog->function_flags[s] & FN_INHERITED) {
            b.u16(fs.inh.inherit_index);
            b.u16(fs.inh.inherited_slot);
        } else {
            b.u8(fs.def.num_args);
            b.u8(fs.def.num_locals);
            b.u16(fs.def.definition);
        }
    }
    for (int i = 0; i < prog->num_classes; i++) {
        b.u16(prog->classes[i].name);
        b.u16(prog->classes[i].member_count);
        b.u16(prog->classes[i].first_member);
    }
    for (int i = 0; i < num_members; i++) {
        b.u16(prog->class_members[i].name);
        b.u16(prog->class_members[i].type);
    }
    for (int i = 0; i < prog->num_own_variables; i++) b.u16(prog->variable_types[i]);
    for (int i = 0; i < prog->num_inherits; i++) {
        b.u16(prog->inherits[i].function_offset);
        b.u16(prog->inherits[i].variable_offset);
        b.u16(prog->inherits[i].inherit_modifiers);
    }
    // The block's length goes in front so that the parser can confine its reads to the block and
    // check that it was used up.
    unsigned char size[4];
    store_int(size, static_cast<int32_t>(block.size()));
    w.bytes(size, sizeof size);
    w.bytes(block.data(), block.size());

    // Inherited programs are written by name; whoever loads the image has to find the programs and
    // pass them in this same order.
    for (int i = 0; i < prog->num_inherits; i++)
        if (!w.shared(prog->inherits[i].program->name)) return false;
    for (int i = 0; i < prog->num_strings; i++)
        if (!w.shared(prog->strings[i])) return false;
    for (int i = 0; i < prog->num_own_variables; i++)
        if (!w.shared(prog->variable_names[i])) return false;
    for (int i = 0; i < prog->num_defined_functions; i++)
        if (!w.shared(prog->defined_functions[i].name)) return false;
    // The line block begins with its own size. Without a block in memory an empty text is written,
    // and the parser takes that as no line numbers.
    size_t line_size = prog->file_table ? load_short(prog->file_table) : 0;
    if (!w.text(reinterpret_cast<const char *>(prog->file_table), line_size)) return false;
    // The list's length is given in bytes, two per switch: three switches are written as 6, and
    // the parser halves it again.
    w.u16(static_cast<uint16_t>(2 * switches.size()));
    for (uint16_t at : switches) w.u16(at);
    w.u16(static_cast<uint16_t>(simul_numbers.size()));
    // Number and name go together: the number is what the code contains, and the name lets the
    // loader find the number valid at that time.
    for (uint16_t n : simul_numbers) {
        const char *name = simul_efun_name(n);
        if (!name) return false;
        w.u16(n);
        if (!w.text(name, strlen(name))) return false;
    }
    out.insert(out.end(), image.begin(), image.end());
    return true;
}

// Fills img and, on success only, sets *used to the bytes consumed, so that a caller can go on
// with what follows. The names in img are views into data, which must stay in memory until the
// program is built.
bool parse_program_image(const unsigned char *data, size_t size, program_image_t &img, size_t *used) {
    img = program_image_t{};
    reader_t r{data, data + size};
    img.name = r.text();
    int32_t block_size = r.i32();
    // A negative size has to be refused before the cast, which would turn it into a huge count.
    if (!r.ok || block_size < 0 || !r.need(static_cast<size_t>(block_size))) return false;
    // The block gets its own reader so that a wrong count cannot make its fields run on into the
    // texts; bytes left over in it are an error as well.
    reader_t block{r.p, r.p + block_size};
    r.p += block_size;
    image_counts_t c{};
    if (!read_block(block, img, c) || block.p != block.end) return false;

    auto texts = [&](std::vector<std::string_view> &v, size_t n) {
        v.resize(n);
        for (std::string_view &s : v) s = r.text();
    };
    texts(img.inherit_names, c.num_inherits);
    texts(img.strings, c.num_strings);
    texts(img.variable_names, c.num_own);
    texts(img.function_names, c.num_defined);
    uint16_t line_size = r.u16();
    const unsigned char *line = r.bytes(line_size);
    if (!r.ok) return false;
    if (line_size) {
        if (!valid_line_block(line, line_size)) return false;
        // Without a line block the vector stays empty, which make_program accepts as no line
        // numbers.
        img.parts.line_block.assign(line, line + line_size);
    }
    uint16_t relocation_bytes = r.u16();
    if (relocation_bytes % 2) return false;
    img.string_switches.resize(relocation_bytes / 2);
    for (uint16_t &at : img.string_switches) at = r.u16();
    uint16_t num_simuls = r.u16();
    if (!r.ok) return false;
    for (int i = 0; i < num_simuls; i++) {
        img.simul_numbers.push_back(r.u16());
        img.simul_names.push_back(r.text());
    }
    // The program and its functions need names, while strings of the program may well be empty.
    if (!r.ok || img.name.empty()) return false;
    for (std::string_view s : img.function_names)
        if (s.empty()) return false;
    if (!check_code(img, c)) return false;
    // Positions are collected after the check has accepted the code, so a later remapping can
    // patch the operands without another walk.
    img.simul_operands = simul_operand_positions(img.parts.code);
    walk_code(
        img.parts.code.data(), img.parts.code.size(),
        [&](size_t pos) {
            // Keeps the inherit index and the slot of each inherited call for image_fits_inherits,
            // which can then test them without the code.
            if (img.parts.code[pos] == F_CALL_INHERITED)
                img.inherited_calls.push_back({img.parts.code[pos + 1], load_short(&img.parts.code[pos + 2])});
        },
        [](size_t, size_t, size_t) {});
    *used = static_cast<size_t>(r.p - data);
    return true;
}

// Tests what depends on the inherited programs. `inherits` holds one program per inherit entry, in
// the same order. make_program_from_image does not repeat these tests, so this one belongs before
// it.
bool image_fits_inherits(const program_image_t &img, program_t *const *inherits) {
    const program_parts_t &parts = img.parts;
    size_t n = parts.inherits.size();
    int num_runtime = static_cast<int>(parts.flags.size());
    for (size_t i = 0; i < n; i++) {
        const program_t *inh = inherits[i];
        const inherit_entry_t &ie = parts.inherits[i];
        // An inherited program takes up a stretch of slots as long as its own table: offset 10
        // with 5 functions needs at least 15 runtime slots here. The next two checks keep such
        // stretches from overlapping.
        if (ie.function_offset + inh->num_runtime_functions > num_runtime) return false;
        if (ie.variable_offset + inh->num_variables > parts.num_variables) return false;
        if (i + 1 < n && ie.function_offset + inh->num_runtime_functions > parts.inherits[i + 1].function_offset)
            return false;
        if (i + 1 < n && ie.variable_offset + inh->num_variables > parts.inherits[i + 1].variable_offset) return false;
    }
    if (n) {
        // Own variables start right where the last inherited ones end: offset 4 with 3 inherited
        // variables and 2 own ones requires a total of 9.
        const inherit_entry_t &last = parts.inherits[n - 1];
        if (last.variable_offset + inherits[n - 1]->num_variables + parts.variable_types.size() !=
            size_t(parts.num_variables))
            return false;
    }
    // Every slot, stored or recomputed from the inherit table, lands in the
    // program it names.
    for (size_t s = 0; s < parts.flags.size(); s++) {
        if (!(parts.flags[s] & FN_INHERITED)) continue;
        const function_slot_t &fs = parts.slots[s];
        // The inherit index was bounded by read_block, so it can be used here directly.
        if (fs.inh.inherited_slot >= inherits[fs.inh.inherit_index]->num_runtime_functions) return false;
    }
    for (const auto &[inh, slot] : img.inherited_calls)
        if (slot >= inherits[inh]->num_runtime_functions) return false;
    return true;
}

// Takes over one reference to each program in `inherits`, on failure too, so the caller must not
// free them afterwards. The parts are handed on to make_program, so an image can be built once.
program_t *make_program_from_image(program_image_t &img, const std::vector<program_t *> &inherits,
                                   bool remap_simuls) {
    program_parts_t &parts = img.parts;
    if (remap_simuls) {
        // All new numbers are looked up before any code is changed, so a missing simul efun ends
        // the build while the inherited programs are the only references to release.
        std::unordered_map<uint16_t, uint16_t> number;
        for (size_t i = 0; i < img.simul_numbers.size(); i++) {
            int now = find_simul_efun(std::string(img.simul_names[i]).c_str());
            if (now < 0) {
                for (program_t *p : inherits) free_prog(p, true);
                return nullptr;
            }
            number[img.simul_numbers[i]] = static_cast<uint16_t>(now);
        }
        // Each operand is translated once from its old number. Numbers that changed places, such
        // as 3 to 5 and 5 to 3, therefore come out right, which replacing one number after another
        // would not ensure.
        for (uint16_t at : img.simul_operands) store_short(&parts.code[at], number.at(load_short(&parts.code[at])));
    }
    parts.name = share(img.name);
    for (size_t i = 0; i < parts.inherits.size(); i++) parts.inherits[i].program = inherits[i];
    for (std::string_view s : img.strings) parts.strings.push_back(share(s));
    for (std::string_view s : img.variable_names) parts.variable_names.push_back(share(s));
    for (size_t i = 0; i < parts.functions.size(); i++) parts.functions[i].name = share(img.function_names[i]);
    unsigned char *code = parts.code.data();
    // Turns the string indices back into addresses. This has to follow the sharing of the strings
    // above, as the keys must be the very addresses the program holds.
    for (uint16_t at : img.string_switches) {
        size_t start = load_short(code + at + SWITCH_TABLE_OFFSET), end = load_short(code + at + SWITCH_END_OFFSET);
        for (size_t p = start; p + SWITCH_STRING_ENTRY_SIZE <= end; p += SWITCH_STRING_ENTRY_SIZE) {
            int64_t key = static_cast<int64_t>(load_pointer_key(code + p));
            // The key -1 becomes null again, the form in which the program's code holds `case 0`;
            // index 0 becomes the address of the first string.
            uintptr_t shared = key == IMAGE_KEY_ZERO ? 0 : reinterpret_cast<uintptr_t>(parts.strings[size_t(key)]);
            store_pointer_key(code + p, shared);
        }
    }
    return make_program(parts);
}
