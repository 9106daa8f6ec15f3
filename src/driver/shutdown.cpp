// Immediate and requested shutdown.
#include "driver/shutdown.h"

#include <cstdio>
#include <cstdlib>

#include "interpreter/push.h"
#include "objects/master.h"

volatile int orvex_is_being_shut_down;

void start_shutdown_orvex() { orvex_is_being_shut_down = 1; }

void stop_driver(int status) {
    fflush(stdout);
    exit(status);
}

void slow_shut_down(int minutes) {
    push_number(minutes);
    svalue_t *answer = apply_master_ob("slow_shutdown", 1);
    if (answer == APPLY_NO_MASTER) return;
    if (answer && !(answer->type == T_INT && answer->u.number == 0)) return;
    start_shutdown_orvex();
}
