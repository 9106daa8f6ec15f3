// The settings command: "se" or "set" alone shows the options; with an
// option name it sets it (a "no" in front clears it); "shiftwidth N" sets
// the width of one indentation step; "save" hands the settings to the
// master's save_ed_setup.
#include <cctype>
#include <cstring>
#include <string>

#include "editor/ed_output.h"
#include "editor/ed_parse.h"
#include "editor/ed_session.h"
#include "editor/ed_status.h"
#include "interpreter/push.h"
#include "objects/master.h"

// Works out what follows the "se" or "set" of a command line and shows, saves or changes the
// option bits and indentation width kept in the edit buffer. ed_set isolates the argument and
// tries its forms in a fixed order: empty, "save", the "shiftwidth" prefix, then the option table.
// Outcomes travel back as status codes, and only a save runs LPC code, during which the buffer is
// off its connection.
constexpr int ED_VERSION_MAJOR = 1;
constexpr int ED_VERSION_MINOR = 0;
// Longest argument set takes.
constexpr size_t SET_ARG_MAX = 32;

struct ed_option_t {
    const char *name;
    int bit;
};
// Both the listing and the lookup in ed_set walk this table, so a new row is shown and can be set
// without further code.
static const ed_option_t ed_options[] = {
    {"number", EDF_NUMBER},         {"list", EDF_LIST},   {"print", EDF_PRINT},
    {"eightbit", EDF_EIGHTBIT},     {"autoindent", EDF_AUTOINDENT},
    {"excompatible", EDF_EXCOMPAT}, {"dprint", EDF_DPRINT}, {"verbose", EDF_VERBOSE},
};

static void show_settings(const ed_buffer_t *eb) {
    std::string out;
    char line[64];
    snprintf(line, sizeof line, "ed version %d.%d\n", ED_VERSION_MAJOR, ED_VERSION_MINOR);
    out = line;
    for (const ed_option_t &o : ed_options) {
        snprintf(line, sizeof line, "%s:%s ", o.name, (eb->flags & o.bit) ? "on" : "off");
        out += line;
    }
    snprintf(line, sizeof line, "\nshiftwidth:%d\n", eb->shiftwidth);
    out += line;
    ed_write(out);
}

// set save: the master's save_ed_setup(user, settings) must answer non-zero.
static int save_settings(ed_buffer_t *eb) {
    if (eb->restricted) return ED_RESTRICTED;
    bool saved = false;
    // Flags and width share one integer, each cut to its own mask so that neither spills into the
    // other.
    int settings = (eb->flags & ED_OPTION_MASK) | (eb->shiftwidth & ED_SHIFTWIDTH_MASK);
    // saved starts out false and is captured by reference, so an error that ends the call early
    // counts as a refusal.
    bool alive = ed_callback(eb, [&] {
        push_object(ed_session.user);
        push_number(settings);
        svalue_t *answer = safe_apply_master_ob("save_ed_setup", 2);
        saved = answer && answer != APPLY_NO_MASTER && !(answer->type == T_INT && answer->u.number == 0);
    });
    // Tested before the answer is looked at: once the session is lost, eb belongs to no connection
    // and the command has to stop here.
    if (!alive) return ED_LOST;
    return saved ? ED_OK : ED_SET_FAILED;
}

// "shiftwidth" followed by a number from 0 to 15.
static int set_shiftwidth(ed_buffer_t *eb, const char *arg) {
    while (*arg == ' ' || *arg == '\t') arg++;
    if (!isdigit(static_cast<unsigned char>(*arg))) return ED_SET_FAILED;
    int width = 0;
    for (; isdigit(static_cast<unsigned char>(*arg)); arg++) {
        width = width * 10 + (*arg - '0');
        // Checking after every digit also keeps a long number from overflowing: with a limit of
        // 15, "12" passes as 1 then 12, while "160" stops at 16.
        if (width > ED_SHIFTWIDTH_MASK) return ED_SET_FAILED;
    }
    // Trailing text such as "8x" is refused before the width is stored, so a failed command leaves
    // the old one.
    if (*arg) return ED_SET_FAILED;
    eb->shiftwidth = width;
    return ED_OK;
}

int ed_set(ed_parse_t &p) {
    ed_buffer_t *eb = p.eb;
    p.in++;
    if (*p.in == 't') p.in++;
    // The name must end here: "setx" is an unknown command, not an option called "x".
    if (*p.in != '\n' && !ed_is_blank(*p.in)) return ED_UNKNOWN_COMMAND;
    if (p.nlines) return ED_NO_ADDRESS;
    ed_skip_blanks(p);
    // Relies on the command line ending in a newline; strchr would otherwise give a null end.
    std::string arg(p.in, strchr(p.in, '\n'));
    while (!arg.empty() && ed_is_blank(arg.back())) arg.pop_back();
    if (arg.size() > SET_ARG_MAX) {
        ed_write("Too long argument to 'set'!\n");
        return ED_SET_FAILED;
    }
    if (arg.empty()) {
        show_settings(eb);
        return ED_OK;
    }
    if (arg == "save") return save_settings(eb);
    static const std::string shiftwidth = "shiftwidth";
    if (!arg.compare(0, shiftwidth.size(), shiftwidth)) return set_shiftwidth(eb, arg.c_str() + shiftwidth.size());
    // "nonumber" clears "number". Plain "number" starts with "nu", and no option name in the table
    // begins with "no", so the prefix is unambiguous.
    bool clear = !arg.compare(0, 2, "no");
    const char *name = arg.c_str() + (clear ? 2 : 0);
    for (const ed_option_t &o : ed_options) {
        if (strcmp(o.name, name) != 0) continue;
        if (clear) eb->flags &= ~o.bit;
        else eb->flags |= o.bit;
        return ED_OK;
    }
    return ED_SET_FAILED;
}
