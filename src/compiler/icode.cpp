// Instruction emission: bytes and operands into the current work area, the
// grouped-push merging, branch patching and the address-to-line pieces that
// are recorded while the main code grows.
#include "compiler/icode.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "bytecode/bytecode.h"
#include "bytecode/opcodes.h"
#include "compiler/compiler.h"
#include "core/xalloc.h"

namespace {

// Appends opcodes and operands at the end of mem_block[current_block], with reserve() growing the
// area as needed. Adjacent pushes of small values share the push_ state: the first is written as
// an ordinary instruction and is rewritten into an F_PUSH group only when a second follows
// directly. Jump targets and line changes close that group, because joining alters bytes that were
// already emitted. Line pieces are byte counts over A_PROGRAM, so the line functions have to be
// called in step with the emission they describe.
constexpr size_t AREA_START_SIZE = 4096;
// Largest index or value a grouped-push item holds, plus one.
constexpr int PUSH_ITEM_LIMIT = 64;

// The open push candidate or group: where it starts, where it ends (a new
// item joins only when nothing was written since), its first item.
long push_start = -1;
// Compared with the area's size to detect any bytes written after the last push.
size_t push_end = 0;
bool push_is_group = false;
uint8_t push_first_item = 0;

// Consecutive stretches of A_PROGRAM in address order; the stretch from line_start onward belongs
// to line_now and has no piece yet.
std::vector<line_piece_t> pieces;
int line_now = 1;
size_t line_start = 0;

// Returns room for n bytes and already counts them as used, so the caller must fill them. The
// pointer holds only until the next call, since growing may move the block. Sizes double: with
// 4095 bytes used of 4096, a request for 2 grows the area to 8192.
unsigned char *reserve(size_t n) {
    mem_block_t &m = mem_block[current_block];
    if (m.current_size + n > m.max_size) {
        size_t size = m.max_size ? m.max_size : AREA_START_SIZE;
        while (m.current_size + n > size) size *= 2;
        m.block = static_cast<unsigned char *>(xrealloc(m.block, size));
        m.max_size = size;
    }
    unsigned char *p = m.block + m.current_size;
    m.current_size += n;
    return p;
}

// Joins `item` to the open group; false when a new candidate must start.
bool join_group(uint8_t item) {
    mem_block_t &m = mem_block[current_block];
    if (push_start < 0 || push_end != m.current_size) return false;
    if (!push_is_group) {
        // The second push converts the first: local 3 at offset 10 was F_LOCAL 3, and becomes
        // F_PUSH 1 item at the same offset. With the new item the group takes 4 bytes, and each
        // further item adds just one.
        m.current_size = static_cast<size_t>(push_start);
        unsigned char *p = reserve(3);
        p[0] = F_PUSH;
        p[1] = 1;
        p[2] = push_first_item;
        push_is_group = true;
    }
    // Taken after the rewrite above, which may have moved the block, and used before the next
    // reserve() can move it again.
    unsigned char *head = m.block + push_start;
    // A full group stays as it is; the caller then starts a new candidate behind it.
    if (head[1] >= PUSH_MAX_ITEMS) return false;
    head[1]++;
    *reserve(1) = item;
    push_end = m.current_size;
    return true;
}

// Must run before the instruction's bytes are written, as it records their start; end_candidate()
// must follow them.
void start_candidate(uint8_t item) {
    push_start = static_cast<long>(mem_block[current_block].current_size);
    push_is_group = false;
    push_first_item = item;
}

void end_candidate() { push_end = mem_block[current_block].current_size; }

}  // namespace

size_t code_here() { return mem_block[current_block].current_size; }

void ins_byte(int b) { *reserve(1) = static_cast<unsigned char>(b); }

void ins_short(int s) { store_short(reserve(2), static_cast<uint16_t>(s)); }

void ins_int(int32_t i) { store_int(reserve(4), i); }

void ins_real(float f) { store_real(reserve(4), f); }

void upd_short(size_t pos, int value) { store_short(mem_block[current_block].block + pos, static_cast<uint16_t>(value)); }

void upd_byte(size_t pos, int value) { mem_block[current_block].block[pos] = static_cast<unsigned char>(value); }

// On a value out of range the error is reported and 0 is written, so the instruction keeps its
// length and compilation can go on.
void ins_byte_operand(int value, const char *what) {
    if (value < 0 || value > 255) {
        yyerror((std::string("Too many ") + what + " for the program format").c_str());
        value = 0;
    }
    ins_byte(value);
}

void end_push_group() { push_start = -1; }

namespace {

// A push of variable `index` by instruction `op`, joining a grouped push
// as item kind `what` when the index is small enough.
void ins_push_variable(int op, uint8_t what, int index, const char *variables) {
    if (index < PUSH_ITEM_LIMIT) {
        uint8_t item = push_item(what, index);
        if (join_group(item)) return;
        start_candidate(item);
        ins_byte(op);
        ins_byte(index);
        end_candidate();
        return;
    }
    // An index of 64 or more does not fit an item, so it gets its own instruction and no later
    // push may join across it.
    end_push_group();
    ins_byte(op);
    ins_byte_operand(index, variables);
}

}  // namespace

void ins_push_local(int index) { ins_push_variable(F_LOCAL, PUSH_LOCAL, index, "local variables"); }

void ins_push_global(int index) { ins_push_variable(F_GLOBAL, PUSH_GLOBAL, index, "global variables"); }

// Picks the shortest form: 0 and 1 have one-byte opcodes, up to 255 takes two bytes, and the rest
// take five. Only 0 to 63 can join a group.
void ins_push_number(int32_t n) {
    if (n >= 0 && n < PUSH_ITEM_LIMIT) {
        uint8_t item = push_item(PUSH_NUMBER, n);
        if (join_group(item)) return;
        start_candidate(item);
        if (n == 0) ins_byte(F_CONST0);
        else if (n == 1) ins_byte(F_CONST1);
        else {
            ins_byte(F_BYTE);
            ins_byte(n);
        }
        end_candidate();
        return;
    }
    end_push_group();
    if (n > 0 && n <= 255) {
        ins_byte(F_BYTE);
        ins_byte(n);
    } else if (n < 0 && n >= -255) {
        // The magnitude is stored and the opcode carries the sign: -5 becomes F_NBYTE 5, while
        // -256 needs F_NUMBER.
        ins_byte(F_NBYTE);
        ins_byte(-n);
    } else {
        ins_byte(F_NUMBER);
        ins_int(n);
    }
}

void ins_push_string(int index) {
    if (index < PUSH_ITEM_LIMIT) {
        uint8_t item = push_item(PUSH_STRING, index);
        if (join_group(item)) return;
        start_candidate(item);
        ins_byte(F_SHORT_STRING);
        ins_byte(index);
        end_candidate();
        return;
    }
    end_push_group();
    if (index < 256) {
        ins_byte(F_SHORT_STRING);
        ins_byte(index);
    } else {
        ins_byte(F_STRING);
        ins_short(index);
    }
}

// The zero operand holds the place until patch_branch() gets the returned position.
size_t ins_forward_branch(int op) {
    ins_byte(op);
    size_t pos = code_here();
    ins_short(0);
    return pos;
}

// Without closing the group, a push after the target could merge into one before it, and a jump
// here would land inside the group's items.
size_t jump_target() {
    end_push_group();
    return code_here();
}

void patch_branch(size_t pos) {
    size_t target = jump_target();
    // The distance counts from the operand itself, not from the end of the instruction: operand at
    // 20, target at 50 stores 30.
    size_t d = target - pos;
    if (d > 0xFFFF) yyerror("Branch too long for the program format");
    upd_short(pos, static_cast<int>(d));
}

void ins_backward_branch(int op, size_t target) {
    ins_byte(op);
    size_t pos = code_here();
    // Stored as a positive distance from the operand back to the target; the opcode has to imply
    // the direction.
    ins_short(static_cast<int>(pos - target));
}

void reset_line_records() {
    pieces.clear();
    line_now = 1;
    line_start = 0;
}

// Bytes emitted so far go to the old line, later ones to `line`. Calls while another area is
// current are ignored, and a line that emitted nothing leaves no piece.
void switch_to_line(int line) {
    if (current_block != A_PROGRAM || line == line_now || line <= 0) return;
    size_t here = mem_block[A_PROGRAM].current_size;
    // A grouped push never spans two line records.
    end_push_group();
    if (here > line_start) pieces.push_back({static_cast<int>(here - line_start), line_now});
    line_start = here;
    line_now = line;
}

// Closes the stretch still open without changing the line; needed before the pieces are read, or
// the last bytes are missing.
void end_line_records_now() {
    size_t here = mem_block[A_PROGRAM].current_size;
    if (here > line_start) pieces.push_back({static_cast<int>(here - line_start), line_now});
    line_start = here;
}

// Call this before appending the `bytes` it describes: line_start is moved past them in advance,
// so they are not counted again for line_now.
void add_line_piece(int bytes, int line) {
    end_line_records_now();
    pieces.push_back({bytes, line});
    line_start += static_cast<size_t>(bytes);
}

std::vector<line_piece_t> &line_pieces_now() { return pieces; }
