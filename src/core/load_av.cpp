// Exponentially decaying averages of commands and compiled lines per second.
#include "core/load_av.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "core/process.h"

// Seconds over which an average decays by a factor e.
constexpr double LOAD_AV_PERIOD = 900.0;
// Decay factors e^(-d/900) kept ready for the common short gaps.
constexpr int NUM_CONSTS = 5;
static double consts[NUM_CONSTS];

double load_av;
double compile_av;

struct average_t {
    double *value;
    int acc;
    long last_time;
};
static average_t load_average = {&load_av, 0, 0};
static average_t compile_average = {&compile_av, 0, 0};

void init_load_av() {
    for (int i = 0; i < NUM_CONSTS; i++) consts[i] = std::exp(-i / LOAD_AV_PERIOD);
}

static void update_average(average_t *av, int amount) {
    av->acc += amount;
    int64_t d = int64_t(current_time) - av->last_time;
    if (d == 0) return;
    // A clock set back starts a new measuring interval.
    if (d > 0) {
        double c = d < NUM_CONSTS ? consts[d] : std::exp(-double(d) / LOAD_AV_PERIOD);
        *av->value = c * *av->value + (1 - c) * av->acc / double(d);
        av->acc = 0;
    }
    av->last_time = current_time;
}

void update_load_av() { update_average(&load_average, 1); }

void update_compile_av(int lines) { update_average(&compile_average, lines); }

const char *query_load_av() {
    static char buf[100];
    snprintf(buf, sizeof buf, "%.2f cmds/s, %.2f comp lines/s", load_av, compile_av);
    return buf;
}
