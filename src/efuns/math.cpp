// The float mathematics efuns. Each takes and gives single-precision floats,
// computing in double precision; the arguments outside a function's domain
// raise the "math:" errors.
#include <cmath>

#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"

// Replaces the float on top of the stack by f(x).
static void apply_to_top(double (*f)(double)) { sp->u.real = static_cast<float>(f(double(sp->u.real))); }

static double atan_of(double x) { return atan2(x, 1.0); }

void f_sin() { apply_to_top(sin); }
void f_cos() { apply_to_top(cos); }
void f_tan() { apply_to_top(tan); }
void f_atan() { apply_to_top(atan_of); }
void f_exp() { apply_to_top(exp); }
void f_floor() { apply_to_top(floor); }
void f_ceil() { apply_to_top(ceil); }

void f_asin() {
    if (sp->u.real < -1.0f) error("math: asin(x) with (x < -1.0)\n");
    if (sp->u.real > 1.0f) error("math: asin(x) with (x > 1.0)\n");
    apply_to_top(asin);
}

void f_acos() {
    if (sp->u.real < -1.0f) error("math: acos(x) with (x < -1.0)\n");
    if (sp->u.real > 1.0f) error("math: acos(x) with (x > 1.0)\n");
    apply_to_top(acos);
}

void f_sqrt() {
    if (sp->u.real < 0.0f) error("math: sqrt(x) with (x < 0.0)\n");
    apply_to_top(sqrt);
}

void f_log() {
    if (!(sp->u.real > 0.0f)) error("math: log(x) with (x <= 0.0)\n");
    apply_to_top(log);
}

void f_pow() {
    float r = static_cast<float>(pow(double(sp[-1].u.real), double(sp->u.real)));
    sp--;
    sp->u.real = r;
}
