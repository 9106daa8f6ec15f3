// Allocator wrapper with the out-of-memory reserve.
#include "core/xalloc.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "core/error.h"

int reserved_size;
char *reserved_area;
int slow_shut_down_to_do;

// Set once memory is found exhausted with no reserve left.
static bool out_of_memory;

// Frees the reserve block if it still exists. Returns false when there was
// none left: memory is then exhausted for good and the driver gives up.
static bool spend_reserve() {
    if (!reserved_area) return false;
    free(reserved_area);
    reserved_area = nullptr;
    static const char msg[] = "Temporarily out of MEMORY. Freeing reserve.\n";
    ssize_t ignored = write(1, msg, sizeof msg - 1);
    (void)ignored;
    slow_shut_down_to_do = 6;
    return true;
}

[[noreturn]] static void totally_out_of_memory() {
    out_of_memory = true;
    fatal("Totally out of MEMORY.\n");
}

void *xalloc(size_t size) {
    for (;;) {
        if (out_of_memory) exit(3);
        void *p = malloc(size ? size : 1);
        if (p) return p;
        if (!spend_reserve()) totally_out_of_memory();
    }
}

void *xrealloc(void *old, size_t size) {
    for (;;) {
        if (out_of_memory) exit(3);
        void *p = realloc(old, size ? size : 1);
        if (p) return p;
        if (!spend_reserve()) totally_out_of_memory();
    }
}

void init_reserve() {
    if (reserved_size > 0) reserved_area = static_cast<char *>(xalloc(size_t(reserved_size)));
}

static void orvex_new_handler() {
    if (out_of_memory) exit(3);
    if (!spend_reserve()) totally_out_of_memory();
}

void install_new_handler() { std::set_new_handler(orvex_new_handler); }

char *int_alloc_cstring(const char *s) {
    size_t len = strlen(s);
    char *p = static_cast<char *>(xalloc(len + 1));
    memcpy(p, s, len + 1);
    return p;
}
