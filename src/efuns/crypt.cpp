// One-way password hashes through the system's crypt: crypt passes a given
// salt on whole, oldcrypt only its first two characters; both draw a random
// salt when none of at least two characters is given.
#include <crypt.h>

#include "core/random.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/stralloc.h"

static constexpr char SALT_CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ./";
static constexpr int NUM_SALT_CHARS = sizeof SALT_CHARS - 1;
static constexpr size_t MIN_SALT_LEN = 2;
static constexpr size_t CRYPT_RANDOM_SALT_LEN = 8;
static constexpr size_t OLDCRYPT_SALT_LEN = 2;

// Hashes the key (below the top of the stack) with the salt chosen from the
// top; a given salt is cut to `cut` characters (0: not cut), a random one
// has `random_len`. The result, or 0 if the system refuses, replaces both.
static void crypt_top(size_t cut, size_t random_len) {
    char salt[CRYPT_RANDOM_SALT_LEN + 1] = {};
    const char *use = salt;
    if (sp->type == T_STRING && svalue_strlen(sp) >= MIN_SALT_LEN) {
        use = sp->u.const_string;
        if (cut) {
            for (size_t i = 0; i < cut; i++) salt[i] = use[i];
            use = salt;
        }
    } else {
        for (size_t i = 0; i < random_len; i++) salt[i] = SALT_CHARS[random_number(NUM_SALT_CHARS)];
    }
    const char *hash = crypt(sp[-1].u.const_string, use);
    char *result = hash ? int_string_copy(hash) : nullptr;
    pop_2_elems();
    if (result) push_malloced_string(result);
    else push_number(0);
}

void f_crypt() { crypt_top(0, CRYPT_RANDOM_SALT_LEN); }
void f_oldcrypt() { crypt_top(OLDCRYPT_SALT_LEN, OLDCRYPT_SALT_LEN); }
