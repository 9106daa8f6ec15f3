// Debug log writer. The path is computed once per run from the log directory
// and the debug log file name; the file is reopened for every message.
#include "core/debug_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/rc.h"

// Formatted messages and system errors all end in debug_message_text, which writes the log first
// and stderr second, flushing both so the text is out even if the process aborts next. The static
// state below lets open_log fix the path and empty the file on the first message, then append on
// later ones. When the log cannot be opened at all, the process aborts.
static std::string debug_log_path;
static bool debug_log_started;
// Standard output reopened onto the log when no descriptor was free.
static FILE *reopened_stdout;

static void compute_log_path() {
    const char *dir = config_str[LOG_DIR] ? config_str[LOG_DIR] : "";
    const char *file = config_str[DEBUG_LOG_FILE] ? config_str[DEBUG_LOG_FILE] : "";
    std::string path = std::string(dir) + "/" + (*file ? file : "debug.log");
    // Leading slashes are dropped, so "/log" with no file name gives "log/debug.log", relative to
    // the working directory.
    size_t skip = path.find_first_not_of('/');
    debug_log_path = skip == std::string::npos ? "" : path.substr(skip);
}

static FILE *open_log() {
    const char *mode = debug_log_started ? "a" : "w";
    // A first message sent before the configuration is read fixes the path as "debug.log" for the
    // whole run.
    if (!debug_log_started) compute_log_path();
    debug_log_started = true;
    if (reopened_stdout) return reopened_stdout;
    FILE *fp = fopen(debug_log_path.c_str(), mode);
    // freopen closes stdout before opening the log, which frees the descriptor it needs.
    if (!fp && (errno == EMFILE || errno == ENFILE)) {
        reopened_stdout = freopen(debug_log_path.c_str(), mode, stdout);
        fp = reopened_stdout;
    }
    if (!fp) {
        perror(debug_log_path.c_str());
        abort();
    }
    return fp;
}

void debug_message_text(const char *text) {
    FILE *fp = open_log();
    fputs(text, fp);
    fflush(fp);
    fputs(text, stderr);
    fflush(stderr);
    // The reopened stdout must stay open, since later calls return the same stream.
    if (fp != reopened_stdout) fclose(fp);
}

void debug_message(const char *fmt, ...) {
    char buf[8192];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // n leaves out the terminator, so 8191 characters still fit and 8192 take the heap path.
    if (n < int(sizeof buf)) {
        debug_message_text(buf);
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    // The first vsnprintf consumed ap, so it has to be started again.
    va_start(ap, fmt);
    vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    debug_message_text(big.c_str());
}

void debug_perror(const char *what, const char *file) {
    const char *err = strerror(errno);
    if (file)
        debug_message("System Error: %s:%s: %s\n", what, file, err);
    else
        debug_message("System Error: %s:%s\n", what, err);
}
