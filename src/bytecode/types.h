// The compile-time type codes CT_*: the types of efun prototypes in the
// instruction table, of declared functions and variables in programs, and of
// the compiler's expressions.
#pragma once

// Compile-time types: a base code in the low five bits, CT_ARRAY for an
// array of it; CT_CLASS with the class index in the low five bits instead.
// Bits 0x0100..0x4000 carry declaration modifiers where type and modifiers
// travel together.
enum : int {
    CT_UNKNOWN = 0,
    CT_MIXED = 1,
    CT_NO_VALUE = 2,  // efun result that must not be used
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
constexpr int CT_BASE_MASK = 0x1F;       // base code, or class index under CT_CLASS
constexpr int CT_TYPE_MASK = 0x7F;       // base, array and class bits
constexpr int CT_MODIFIER_MASK = 0x7F00; // declaration modifiers
