// The rusage efun: the process's resource usage from getrusage as a mapping,
// CPU times in milliseconds and the other counters as the system gives them.
#include <sys/resource.h>

#include "bytecode/instrs.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/mapping.h"

namespace {

// Takes one snapshot of the process's resource counters and turns it into a mapping of integers on
// the stack. The mapping is pushed before it is filled, so the stack already holds it while the
// pairs go in. When the snapshot fails, the result is an empty mapping, not 0 or an error.
constexpr int RUSAGE_KEYS = 16;
constexpr long MS_PER_SECOND = 1000;
constexpr long USEC_PER_MS = 1000;

// Microseconds short of a whole millisecond are cut off, not rounded: 2 s and 345678 us give 2000
// + 345 = 2345.
int32_t milliseconds(const struct timeval &tv) {
    return int32_t(tv.tv_sec * MS_PER_SECOND + tv.tv_usec / USEC_PER_MS);
}

}  // namespace

void f_rusage() {
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) == -1) {
        push_refed_mapping(allocate_mapping(0));
        return;
    }
    // RUSAGE_KEYS equals the number of pairs added below, so a new key should raise it too.
    mapping_t *m = allocate_mapping(RUSAGE_KEYS);
    push_refed_mapping(m);
    add_mapping_pair(m, "utime", milliseconds(usage.ru_utime));
    add_mapping_pair(m, "stime", milliseconds(usage.ru_stime));
    add_mapping_pair(m, "maxrss", int32_t(usage.ru_maxrss));
    add_mapping_pair(m, "ixrss", int32_t(usage.ru_ixrss));
    add_mapping_pair(m, "idrss", int32_t(usage.ru_idrss));
    add_mapping_pair(m, "isrss", int32_t(usage.ru_isrss));
    add_mapping_pair(m, "minflt", int32_t(usage.ru_minflt));
    add_mapping_pair(m, "majflt", int32_t(usage.ru_majflt));
    add_mapping_pair(m, "nswap", int32_t(usage.ru_nswap));
    add_mapping_pair(m, "inblock", int32_t(usage.ru_inblock));
    add_mapping_pair(m, "oublock", int32_t(usage.ru_oublock));
    add_mapping_pair(m, "msgsnd", int32_t(usage.ru_msgsnd));
    add_mapping_pair(m, "msgrcv", int32_t(usage.ru_msgrcv));
    add_mapping_pair(m, "nsignals", int32_t(usage.ru_nsignals));
    add_mapping_pair(m, "nvcsw", int32_t(usage.ru_nvcsw));
    add_mapping_pair(m, "nivcsw", int32_t(usage.ru_nivcsw));
}
