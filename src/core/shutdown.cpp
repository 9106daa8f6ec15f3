// Immediate and requested shutdown.
#include "core/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "objects/master.h"
#include "values/push.h"

volatile int Orvex_is_being_shut_down;

void startshutdownOrvex() { Orvex_is_being_shut_down = 1; }

void shutdownOrvex(int status) {
    fflush(stdout);
    exit(status);
}

void slow_shut_down(int minutes) {
    push_number(minutes);
    svalue_t *answer = apply_master_ob("slow_shutdown", 1);
    // With no master, nothing is requested. Past this line a null answer or integer 0 leads to the
    // shutdown request, while any other answer, such as 1, prevents it.
    if (answer == APPLY_NO_MASTER) return;
    if (answer && !(answer->type == T_INT && answer->u.number == 0)) return;
    startshutdownOrvex();
}
