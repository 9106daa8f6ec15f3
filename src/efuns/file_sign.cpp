// File signatures: file_crypt gives the 16-character signature of a file,
// file_valid checks a file whose first line "// SN:<signature>" signs the
// rest of it. The signature mixes every byte but newline, carriage return
// and space under the configured file signature key (see etc/sample.cfg).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bytecode/instrs.h"
#include "core/rc.h"
#include "efuns/efuns.h"
#include "efuns/fd_io.h"
#include "efuns/file.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"

// The printable character of each 6-bit signature value.
constexpr char SIGN_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789./";
static_assert(sizeof SIGN_ALPHABET == 64 + 1);
// Longest first line that can hold a signature header.
constexpr size_t SIGN_HEADER_MAX = 253;
// Bytes read at a time while signing.
constexpr size_t SIGN_BLOCK = 8192;
// Multiplier of the running accumulator (odd, so every byte matters).
constexpr unsigned SIGN_ACC_MULT = 167;

// Results of file_valid besides 1 (valid) and 0 (signature differs).
enum : int {
    SIGN_UNREADABLE = -1,
    SIGN_NO_HEADER = -2,
};

// The mixing state while a file is signed.
struct sign_state_t {
    uint8_t sig[FILE_SIGN_LENGTH];
    uint8_t acc;
    uint32_t state;
    uint32_t count;
};

static void sign_start(sign_state_t *s) {
    memcpy(s->sig, file_sign_key.start, sizeof s->sig);
    s->acc = 0;
    s->state = 0;
    s->count = 0;
}

// Mixes n bytes into the signature: each counted byte updates the next
// position in turn, together with the accumulator; after every 16 of them
// the 32-bit state advances and is folded into the accumulator.
static void sign_bytes(sign_state_t *s, const unsigned char *p, size_t n) {
    for (size_t k = 0; k < n; k++) {
        unsigned c = p[k];
        if (c == '\n' || c == '\r' || c == ' ') continue;
        unsigned i = s->count % FILE_SIGN_LENGTH;
        s->acc = uint8_t(s->acc * SIGN_ACC_MULT + c + i);
        s->sig[i] = uint8_t((s->sig[i] ^ s->acc) + (s->sig[(i + 5) % FILE_SIGN_LENGTH] >> 1));
        if (++s->count % FILE_SIGN_LENGTH) continue;
        s->state = (s->state ^ file_sign_key.state_xor) + file_sign_key.state_add;
        uint32_t v = s->state;
        s->acc ^= uint8_t(v ^ v >> 8 ^ v >> 16 ^ v >> 24);
    }
}

static std::string sign_finish(const sign_state_t *s) {
    std::string out(FILE_SIGN_LENGTH, ' ');
    for (int i = 0; i < FILE_SIGN_LENGTH; i++) out[size_t(i)] = SIGN_ALPHABET[(s->sig[i] ^ s->sig[i] >> 6) & 63];
    return out;
}

// The signature of the open file from offset `from` to its end into *out;
// false on a read error.
static bool sign_file(int fd, off_t from, std::string *out) {
    sign_state_t s;
    sign_start(&s);
    unsigned char block[SIGN_BLOCK];
    for (off_t at = from;;) {
        ssize_t n = read_at(fd, block, sizeof block, at);
        if (n < 0) return false;
        if (n == 0) break;
        sign_bytes(&s, block, size_t(n));
        at += n;
    }
    *out = sign_finish(&s);
    return true;
}

void f_file_crypt() {
    std::string path, sig;
    bool ok = false;
    if (check_valid_path(sp, current_object, "crypt_file", false, &path)) {
        struct stat st;
        scoped_fd_t f(open_regular(path.c_str(), &st));
        ok = f.fd >= 0 && sign_file(f.fd, 0, &sig);
    }
    pop_stack();
    if (ok) copy_and_push_string(sig.c_str());
    else push_number(0);
}

// file_valid of a checked path: 1, 0 or one of the SIGN_* results.
static int check_signature(const std::string &path) {
    struct stat st;
    scoped_fd_t f(open_regular(path.c_str(), &st));
    if (f.fd < 0) return SIGN_UNREADABLE;
    char head[SIGN_HEADER_MAX + 2];
    ssize_t n = read_at(f.fd, head, SIGN_HEADER_MAX + 1, 0);
    if (n < 0) return SIGN_UNREADABLE;
    char *nl = static_cast<char *>(memchr(head, '\n', size_t(n)));
    size_t line_length = nl ? size_t(nl - head) : size_t(n);
    if (line_length > SIGN_HEADER_MAX) return SIGN_NO_HEADER;
    head[line_length] = '\0';
    char stored[SIGN_HEADER_MAX + 1];
    if (memchr(head, '\0', line_length) || sscanf(head, "// SN:%253s", stored) != 1) return SIGN_NO_HEADER;
    std::string sig;
    if (!sign_file(f.fd, off_t(nl ? line_length + 1 : line_length), &sig)) return SIGN_UNREADABLE;
    return strncmp(stored, sig.c_str(), FILE_SIGN_LENGTH) == 0;
}

void f_file_valid() {
    std::string path;
    int result = SIGN_UNREADABLE;
    if (check_valid_path(sp, current_object, "valid_file", false, &path)) result = check_signature(path);
    pop_stack();
    push_number(result);
}
