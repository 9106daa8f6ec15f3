// The editor's output: collected in one text and handed to the user's
// connection in one message at each flush.
#include "editor/ed_output.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "interpreter/error_context.h"
#include "network/output.h"

object_t *ed_user;

// What waits for the next flush.
static std::string ed_pending;

// Room for one formatted message; longer ones are cut (lines go through
// ed_write, which has no limit).
constexpr size_t ED_PRINTF_MAX = 512;

void ed_write(const char *text) { ed_pending += text; }

void ed_write(const std::string &text) { ed_pending += text; }

void ed_printf(const char *fmt, ...) {
    char buf[ED_PRINTF_MAX];
    va_list args;
    va_start(args, fmt);
    vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    ed_pending += buf;
}

void ed_discard_output() { ed_pending.clear(); }

void ed_flush() {
    if (ed_pending.empty()) return;
    std::string text = std::move(ed_pending);
    ed_pending.clear();
    run_protected([&] { add_message(ed_user, text.c_str()); });
}
