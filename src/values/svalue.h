// The tagged LPC value: a 16-bit type code (one bit per type), a 16-bit
// subtype and a pointer-sized payload. Every slot that holds a counted
// payload owns one reference to it.
#pragma once
#include <cstdint>

struct array_t;
struct mapping_t;
struct object_t;
struct funptr_t;
struct buffer_t;
struct svalue_t;

enum : uint16_t {
    T_INVALID = 0x0,
    T_LVALUE = 0x1,
    T_INT = 0x2,
    T_STRING = 0x4,
    T_ARRAY = 0x8,
    T_OBJECT = 0x10,
    T_MAPPING = 0x20,
    T_FUNCTION = 0x40,
    T_FLOAT = 0x80,
    T_BUFFER = 0x100,
    T_CLASS = 0x200,
    T_LVALUE_BYTE = 0x400,
    T_LVALUE_RANGE = 0x800,
    T_ERROR_HANDLER = 0x1000,
    T_REFED = 0x378,
    T_ANY = 0x3FE,
};

// String subtypes.
enum : uint16_t {
    STRING_CONSTANT = 0,
    STRING_COUNTED = 0x1,
    STRING_HASHED = 0x2,
    STRING_MALLOCED = STRING_COUNTED,
    STRING_SHARED = STRING_COUNTED | STRING_HASHED,
};

// Integer subtype marking the undefined zero.
enum : uint16_t { T_UNDEFINED = 4 };

typedef void (*error_handler_fn)();

union svalue_u {
    int64_t raw;  // whole payload word: cleared before a narrower member is set
    int32_t number;
    float real;
    char *string;
    const char *const_string;
    array_t *arr;
    mapping_t *map;
    object_t *ob;
    funptr_t *fp;
    buffer_t *buf;
    svalue_t *lvalue;
    unsigned char *lvalue_byte;
    error_handler_fn error_handler;
};

struct svalue_t {
    uint16_t type;
    uint16_t subtype;
    svalue_u u;
};

static_assert(sizeof(svalue_t) == 16, "svalue_t is two words on a 64-bit host");
