// Bit strings: set_bit, clear_bit, test_bit and next_bit. Each character
// holds six bits as its code minus ' ', so characters run from ' ' (none
// set) to '_' (all six); bit n lives in character n / 6 at position n % 6.
#include <cstring>

#include "core/error.h"
#include "core/rc.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/stralloc.h"

static constexpr int BITS_PER_CHAR = 6;
static constexpr char NO_BITS = ' ';
static constexpr char ALL_BITS = '_';

// Bits held by character c (its code minus ' ', as the arithmetic gives it).
static unsigned char_bits(char c) { return unsigned(static_cast<unsigned char>(c) - static_cast<unsigned char>(NO_BITS)); }

// The limit and sign checks shared by set_bit and clear_bit.
static void check_bit_number(int bit, const char *name, const char *sep) {
    int max = config_int[MAX_BITFIELD_BITS];
    if (bit > max) error("%s() bit requested%s: %d > maximum bits: %d\n", name, sep, bit, max);
    if (bit < 0) error("Bad argument 2 (negative) to %s().\n", name);
}

// The character holding `bit` in the private string of *str, after the
// check that it is a bit character.
static char *bit_char(svalue_t *str, int bit, const char *name) {
    char *c = str->u.string + bit / BITS_PER_CHAR;
    if (*c < NO_BITS || *c > ALL_BITS)
        error("Illegal bit pattern in %s character %d\n", name, bit / BITS_PER_CHAR);
    return c;
}

void f_set_bit() {
    int bit = sp->u.number;
    check_bit_number(bit, "set_bit", "");
    svalue_t *str = sp - 1;
    size_t len = svalue_strlen(str);
    size_t need = size_t(bit / BITS_PER_CHAR) + 1;
    if (len < need) {
        char *s = int_new_string(need);
        memcpy(s, str->u.const_string, len);
        memset(s + len, NO_BITS, need - len);
        free_string_svalue(str);
        str->subtype = STRING_MALLOCED;
        str->u.string = s;
    } else {
        unlink_string_svalue(str);
    }
    char *c = bit_char(str, bit, "set_bit");
    *c = char(NO_BITS + (char_bits(*c) | 1u << (bit % BITS_PER_CHAR)));
    sp--;
}

void f_clear_bit() {
    int bit = sp->u.number;
    check_bit_number(bit, "clear_bit", " ");
    svalue_t *str = sp - 1;
    sp--;
    if (svalue_strlen(str) <= size_t(bit / BITS_PER_CHAR)) return;
    unlink_string_svalue(str);
    char *c = bit_char(str, bit, "clear_bit");
    *c = char(NO_BITS + (char_bits(*c) & ~(1u << (bit % BITS_PER_CHAR))));
}

void f_test_bit() {
    int bit = sp->u.number;
    long index = bit / BITS_PER_CHAR;
    int set = 0;
    if (index < long(svalue_strlen(sp - 1))) {
        if (bit < 0) error("Bad argument 2 (negative) to test_bit().\n");
        set = int(char_bits(sp[-1].u.const_string[index]) >> (bit % BITS_PER_CHAR) & 1);
    }
    sp--;
    pop_stack();
    push_number(set);
}

void f_next_bit() {
    int bit = sp->u.number;
    const char *s = sp[-1].u.const_string;
    long len = long(svalue_strlen(sp - 1));
    long found = -1;
    if (len && bit / BITS_PER_CHAR < len) {
        for (long b = bit <= 0 ? 0 : long(bit) + 1; b / BITS_PER_CHAR < len; b++) {
            if (char_bits(s[b / BITS_PER_CHAR]) >> (b % BITS_PER_CHAR) & 1) {
                found = b;
                break;
            }
        }
    }
    sp--;
    pop_stack();
    push_number(int(found));
}
