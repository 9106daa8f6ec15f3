// Names of the call origins.
#include "interpreter/origin.h"

// Turns origin bits into text through a table indexed by bit position.
static const char *const origin_names[] = {
    "driver", "local", "call_other", "simul", "call_out", "efun", "function pointer", "functional",
};

const char *origin_name(uint16_t origin) {
    int bit = 0;
    // Higher bits overwrite lower ones: 0x6 ends with bit 2, "call_other".
    for (int i = 0; i < 8; i++)
        if (origin & (1u << i)) bit = i;
    return origin_names[bit];
}
