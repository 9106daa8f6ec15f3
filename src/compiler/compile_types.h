// Compile-time type codes: a 16-bit word with a base code in the low five
// bits, the array bit, the class bit (class index in the low bits), and the
// declaration modifier bits where a type travels with its modifiers.
#pragma once
#include <cstdint>

enum : uint16_t {
    CT_UNKNOWN = 0,
    CT_MIXED = 1,
    CT_NO_VALUE = 2,
    CT_VOID = 3,
    CT_INT = 4,
    CT_STRING = 5,
    CT_OBJECT = 6,
    CT_MAPPING = 7,
    CT_FUNCTION = 8,
    CT_FLOAT = 9,
    CT_BUFFER = 10,
    CT_ARRAY = 0x20,
    CT_CLASS = 0x40,
};

// Low bits holding the base code, or the class index under CT_CLASS.
constexpr uint16_t CT_BASE_MASK = 0x1F;
// Bits of a type word that are declaration modifiers, not type.
constexpr uint16_t CT_MODIFIER_MASK = 0x7F00;
