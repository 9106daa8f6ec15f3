// libFuzzer target for the MUD-mode framing reader of LPC sockets: the
// input is what a hostile peer sends. Its first byte picks the largest
// piece size (1 to 256), and the bytes go to the reader in pieces no larger
// than that and than what the reader asks for, as the socket's reads do.
// Every complete message is decoded; a value that decodes is saved again.
// The reader must never raise, leak or read past what it asked for.
#include <algorithm>
#include <cstring>
#include <string>

#include "fuzz_driver.h"
#include "interpreter/error_context.h"
#include "network/sockets_mud.h"
#include "persistence/value_text.h"

namespace {

// The peer may announce at most this many bytes, as the test configuration
// allows.
constexpr uint32_t FUZZ_MAX_TRANSFER = 10000;

void decode(mud_reader_t *reader) {
    error_context_t *context = current_error_context;
    svalue_t v;
    mud_reader_take(reader, &v);
    if (current_error_context != context) __builtin_trap();
    std::string text;
    if (!mud_value_too_deep(&v)) fuzz_guarded([&] { mud_encode_message(&v, &text); });
    free_svalue(&v, "fuzz");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    size_t piece = size_t(data[0]) + 1;
    mud_reader_t reader{};
    for (size_t at = 1; at < size;) {
        size_t want;
        char *into = mud_reader_want(&reader, &want);
        if (want == 0) __builtin_trap();
        size_t n = std::min({want, piece, size - at});
        memcpy(into, data + at, n);
        at += n;
        switch (mud_reader_got(&reader, n, FUZZ_MAX_TRANSFER)) {
        case MUD_BAD_LENGTH:
            mud_reader_clear(&reader);
            break;
        case MUD_MESSAGE:
            decode(&reader);
            break;
        case MUD_NEED_MORE:
            break;
        }
    }
    mud_reader_clear(&reader);
    return 0;
}
