// The arithmetic of LPC integers: signed 32 bits that wrap. Addition,
// subtraction, multiplication and negation wrap; INT_MIN / -1 is INT_MIN and
// INT_MIN % -1 is 0; shift counts use their low five bits; floats convert
// with clamping. The evaluator, the constant folder and #if all use these.
#pragma once
#include <climits>
#include <cmath>
#include <cstdint>

constexpr int32_t LPC_SHIFT_MASK = 31;

inline int32_t lpc_add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t lpc_sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline int32_t lpc_mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t lpc_neg(int32_t a) { return int32_t(0u - uint32_t(a)); }
// b must not be 0.
inline int32_t lpc_div(int32_t a, int32_t b) { return b == -1 ? lpc_neg(a) : a / b; }
inline int32_t lpc_mod(int32_t a, int32_t b) { return b == -1 ? 0 : a % b; }
inline int32_t lpc_lsh(int32_t a, int32_t b) { return int32_t(uint32_t(a) << (b & LPC_SHIFT_MASK)); }
inline int32_t lpc_rsh(int32_t a, int32_t b) { return a >> (b & LPC_SHIFT_MASK); }

// Clamped conversion of a float to an LPC integer (NaN gives 0).
inline int32_t float_to_int(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT_MAX;
    if (d <= -2147483648.0) return INT_MIN;
    return static_cast<int32_t>(d);
}
