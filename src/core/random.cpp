// Random numbers from the drand48 generator seeded at start-up.
#include "core/random.h"

#include <cstdlib>

int random_number(int n) {
    if (n <= 0) return 0;
    return int(drand48() * n);
}
