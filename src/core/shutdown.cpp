// Immediate and requested shutdown.
#include "core/shutdown.h"

#include <cstdio>
#include <cstdlib>

volatile int Orvex_is_being_shut_down;

void startshutdownOrvex() { Orvex_is_being_shut_down = 1; }

void shutdownOrvex(int status) {
    fflush(stdout);
    exit(status);
}
