// CRC of strings and buffers, from a table built at compile time.
#include "core/crc32.h"

#include <array>

// Input bytes run through a register with one table lookup each, every entry holding the result of
// eight single-bit steps on its index.
static constexpr uint32_t CRC32_POLYNOMIAL = 0xEDB88320u;

static constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; bit++) c = (c & 1) ? (c >> 1) ^ CRC32_POLYNOMIAL : c >> 1;
        table[i] = c;
    }
    return table;
}

static constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

uint32_t compute_crc32(const unsigned char *bytes, size_t len) {
    // With len 0 the loop is skipped and the result is 0xFFFFFFFF.
    uint32_t reg = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; i++) reg = (reg >> 8) ^ crc_table[(reg ^ bytes[i]) & 0xFF];
    return reg;
}
