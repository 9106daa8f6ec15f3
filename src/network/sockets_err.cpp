// The texts of the LPC socket error codes, indexed by -code - 1.
#include "network/sockets_err.h"

// Turns a negative error code into a constant text by table position. The entries must therefore
// stay in the order of the codes, and a new code needs its text at the matching place.
static const char *const error_texts[] = {
    "Problem creating socket",
    "Problem with setsockopt",
    "Problem setting non-blocking mode",
    "No more available efun sockets",
    "Descriptor out of range",
    "Socket is closed",
    "Security violation attempted",
    "Socket is already bound",
    "Address already in use",
    "Problem with bind",
    "Problem with getsockname",
    "Socket mode not supported",
    "Socket not bound to an address",
    "Socket is already connected",
    "Problem with listen",
    "Socket not listening",
    "Operation would block",
    "Interrupted system call",
    "Problem with accept",
    "Socket is listening",
    "Problem with address format",
    "Operation already in progress",
    "Connection refused",
    "Problem with connect",
    "Socket not connected",
    "Object type not supported",
    "Problem with sendto",
    "Problem with send",
    "Wait for callback",
    "Socket already released",
    "Socket not released",
    "Data nested too deeply",
};
constexpr int NUM_ERROR_TEXTS = int(sizeof error_texts / sizeof error_texts[0]);
// Compares only the count with the lowest code, -32; two swapped texts would still compile.
static_assert(NUM_ERROR_TEXTS == -EEBADDATA, "one text per error code");

const char *socket_error_text(int n) {
    // Tested before the negation below, so the lowest int cannot overflow there. Code -1 gives
    // index 0 and -32 gives 31, while 0 and -33 are refused.
    if (n >= 0 || n < -NUM_ERROR_TEXTS) return "socket_error: invalid error number";
    return error_texts[-n - 1];
}
