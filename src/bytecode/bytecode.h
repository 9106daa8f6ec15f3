// Reading and writing instruction operands: little-endian, unaligned, shared
// by the code generator, the evaluator, the disassembler and saved binaries;
// plus the constants of the packed encodings (grouped pushes, foreach,
// switch tables, efun calls).
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "bytecode/opcodes.h"

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big,
              "mixed-endian hosts are not supported");

namespace bytecode_detail {
template <typename T>
inline T from_little(T v) {
    if constexpr (std::endian::native == std::endian::big) {
        T r = 0;
        for (unsigned i = 0; i < sizeof(T); i++) r = static_cast<T>((r << 8) | ((v >> (8 * i)) & 0xFF));
        return r;
    } else {
        return v;
    }
}
}  // namespace bytecode_detail

inline uint8_t load_byte(const unsigned char *p) { return *p; }

inline uint16_t load_short(const unsigned char *p) {
    uint16_t v;
    memcpy(&v, p, sizeof v);
    return bytecode_detail::from_little(v);
}

inline int32_t load_int(const unsigned char *p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return static_cast<int32_t>(bytecode_detail::from_little(v));
}

inline float load_real(const unsigned char *p) {
    uint32_t v;
    memcpy(&v, p, sizeof v);
    return std::bit_cast<float>(bytecode_detail::from_little(v));
}

// A pointer-sized key of a string switch table (a shared string's address).
inline uintptr_t load_pointer_key(const unsigned char *p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return static_cast<uintptr_t>(bytecode_detail::from_little(v));
}

inline void store_byte(unsigned char *p, uint8_t v) { *p = v; }

inline void store_short(unsigned char *p, uint16_t v) {
    v = bytecode_detail::from_little(v);
    memcpy(p, &v, sizeof v);
}

inline void store_int(unsigned char *p, int32_t v) {
    uint32_t u = bytecode_detail::from_little(static_cast<uint32_t>(v));
    memcpy(p, &u, sizeof u);
}

inline void store_real(unsigned char *p, float v) {
    uint32_t u = bytecode_detail::from_little(std::bit_cast<uint32_t>(v));
    memcpy(p, &u, sizeof u);
}

inline void store_pointer_key(unsigned char *p, uintptr_t v) {
    uint64_t u = bytecode_detail::from_little(static_cast<uint64_t>(v));
    memcpy(p, &u, sizeof u);
}

// Relative branches: the operand short sits at q, the byte after the opcode.
inline const unsigned char *branch_forward(const unsigned char *q) { return q + load_short(q); }
inline const unsigned char *branch_backward(const unsigned char *q) { return q - load_short(q); }

// Grouped pushes (F_PUSH): count byte, then items of kind | index.
enum : uint8_t {
    PUSH_STRING = 0x00,
    PUSH_NUMBER = 0x40,
    PUSH_GLOBAL = 0x80,
    PUSH_LOCAL = 0xC0,
    PUSH_WHAT = 0xC0,  // kind bits of an item
    PUSH_MASK = 0x3F,  // index bits of an item
};
constexpr int PUSH_MAX_ITEMS = 255;
constexpr uint8_t push_item(uint8_t kind, int index) { return static_cast<uint8_t>(kind | (index & PUSH_MASK)); }

// Flags byte of F_FOREACH.
enum : uint8_t {
    FOREACH_LEFT_GLOBAL = 0x1,
    FOREACH_RIGHT_GLOBAL = 0x2,
    FOREACH_MAPPING = 0x4,
};

// Switch tables (F_SWITCH at P): type byte at P+1, then the table start,
// table end and default target as code offsets, then the case code.
constexpr int SWITCH_TYPE_OFFSET = 1;
constexpr int SWITCH_TABLE_OFFSET = 2;
constexpr int SWITCH_END_OFFSET = 4;
constexpr int SWITCH_DEFAULT_OFFSET = 6;
constexpr int SWITCH_CASES_OFFSET = 8;
// Type byte: 0xF0 + d sorted integers, 0xFE direct, d * 16 + 15 sorted
// strings, d = floor(log2(entries)) in 0..SWITCH_MAX_LOG.
constexpr uint8_t SWITCH_INT_BASE = 0xF0;
constexpr uint8_t SWITCH_DIRECT = 0xFE;
constexpr uint8_t SWITCH_STRING_LOW = 0x0F;
constexpr int SWITCH_MAX_LOG = 13;
// Integer entries: int key, short target. String entries: pointer-sized key
// (the shared string's address, 0 for `case 0`), short target.
constexpr int SWITCH_INT_ENTRY_SIZE = 6;
constexpr int SWITCH_STRING_KEY_SIZE = 8;
constexpr int SWITCH_STRING_ENTRY_SIZE = SWITCH_STRING_KEY_SIZE + 2;
// Target of the low entry of a case range (the high entry follows).
constexpr uint16_t SWITCH_RANGE_LOW = 1;
// A direct table ends in its minimum key, an int.
constexpr int SWITCH_DIRECT_MIN_SIZE = 4;

constexpr bool switch_is_direct(uint8_t type) { return type == SWITCH_DIRECT; }
constexpr bool switch_is_int(uint8_t type) { return type >= SWITCH_INT_BASE && type <= SWITCH_INT_BASE + SWITCH_MAX_LOG; }
constexpr bool switch_is_string(uint8_t type) {
    return (type & 0x0F) == SWITCH_STRING_LOW && (type >> 4) <= SWITCH_MAX_LOG;
}
constexpr uint8_t switch_type_int(int log) { return static_cast<uint8_t>(SWITCH_INT_BASE + log); }
constexpr uint8_t switch_type_string(int log) { return static_cast<uint8_t>(log * 16 + SWITCH_STRING_LOW); }

// The bytes of an efun call of token with num_args arguments: the token
// alone for a one-byte efun, else F_EFUN0..F_EFUN3 or F_EFUNV and the selector.
struct efun_call_code_t {
    uint8_t bytes[3];
    uint8_t length;
};

constexpr efun_call_code_t encode_efun_call(int token, int num_args, int max_args) {
    if (token >= ONEARG_BASE && token < EFUN_ESCAPE_BASE) return {{static_cast<uint8_t>(token)}, 1};
    uint8_t selector = static_cast<uint8_t>(token - EFUN_ESCAPE_BASE);
    if (num_args > 3 || max_args == -1) return {{static_cast<uint8_t>(F_EFUNV), static_cast<uint8_t>(num_args), selector}, 3};
    return {{static_cast<uint8_t>(F_EFUN0 + num_args), selector}, 2};
}
