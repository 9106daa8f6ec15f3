// The CRC of strings and buffers: reflected CRC-32 (polynomial 0xEDB88320)
// started at all ones and left without the final inversion.
#pragma once
#include <cstddef>
#include <cstdint>

uint32_t compute_crc32(const unsigned char *bytes, size_t len);
