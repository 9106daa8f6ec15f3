// Call origins: the bit set a running function finds in caller_type, telling
// how it was called. origin() names the highest set bit.
#pragma once
#include <cstdint>

enum : uint16_t {
    ORIGIN_DRIVER = 0x1,            // applies made by the driver, master applies, initialisers
    ORIGIN_LOCAL = 0x2,             // "call" and "call_inherited"
    ORIGIN_CALL_OTHER = 0x4,        // call_other and its array form
    ORIGIN_SIMUL_EFUN = 0x8,        // simulated efun calls
    ORIGIN_CALL_OUT = 0x10,         // call_outs
    ORIGIN_EFUN = 0x20,             // efuns that call back by name
    ORIGIN_FUNCTION_POINTER = 0x40, // calls through function pointers
    ORIGIN_FUNCTIONAL = 0x80,       // functionals
};

// The text origin() gives for a caller_type value: the name of its highest
// set bit, or "driver" when no bit is set.
const char *origin_name(uint16_t origin);
