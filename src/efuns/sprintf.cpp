// sprintf and printf: the format language (conversions, justification, pad
// strings, at-sign conversions over arrays), word-wrapped columns and
// multi-column tables whose later lines continue at each newline of the
// format, and the result limit.
#include "efuns/sprintf.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bytecode/instrs.h"
#include "core/error.h"
#include "efuns/efuns.h"
#include "interpreter/apply.h"
#include "interpreter/interpret.h"
#include "interpreter/origin.h"
#include "interpreter/push.h"
#include "interpreter/svalue_to_string.h"
#include "objects/message.h"
#include "values/array.h"
#include "values/object.h"
#include "values/stralloc.h"

namespace {

enum justify_t { JUSTIFY_RIGHT, JUSTIFY_LEFT, JUSTIFY_CENTRE };

// The messages of "(s)printf(): %s (arg: %d)\n".
enum sprintf_error_t {
    ERR_BUFF_OVERFLOW,
    ERR_TOO_FEW_ARGS,
    ERR_INVALID_STAR,
    ERR_PRES_EXPECTED,
    ERR_INVALID_FORMAT_STR,
    ERR_INCORRECT_ARG_S,
    ERR_CST_REQUIRES_FS,
    ERR_UNEXPECTED_EOS,
    ERR_NULL_PS,
    ERR_ARRAY_EXPECTED,
};

const char *const error_texts[] = {
    "BUFF_SIZE overflowed...",
    "More arguments specified than passed.",
    "Incorrect argument type to *.",
    "Expected presision not found.",
    "Error in format string.",
    "Incorrect argument to type %s.",
    "Column/table mode requires a field size.",
    "Unexpected end of format string.",
    "Null pad string specified.",
    "Array expected.",
};

// One conversion specification.
struct spec_t {
    int field = 0;
    int precision = 0;
    bool precision_given = false;
    justify_t justify = JUSTIFY_RIGHT;
    char sign = 0;
    bool column = false;
    bool table = false;
    bool each = false;
    std::string pad;
    char conversion = 0;
};

// A column or table whose later lines wait for the format's newlines.
struct record_t {
    bool table = false;
    std::string text;
    std::string pad;
    justify_t justify = JUSTIFY_RIGHT;
    size_t start = 0;  // output column of the record's lines
    int width = 0;     // field size
    // Columns: the read position, the line width and how the last line ended.
    size_t pos = 0;
    size_t line_width = 0;
    bool started = false;
    bool ended_at_newline = false;
    // Tables: the lines (offset, length), the layout and the next row.
    std::vector<std::pair<size_t, size_t>> lines;
    int columns = 0, rows = 0, cell_width = 0, end_pad = 0, next_row = 0;
};

// What producing a column line left.
enum column_status_t { COLUMN_MORE, COLUMN_DONE, COLUMN_DONE_AT_NEWLINE };

// The state of the running format (reset by each run).
std::string obuff;
std::string temp_text;
std::vector<record_t> csts;
int cur_arg;
const svalue_t *run_args;
int run_num_args;

[[noreturn]] void sprintf_error(sprintf_error_t which) {
    error("(s)printf(): %s (arg: %d)\n", error_texts[which], cur_arg);
}

void add_text(const char *s, size_t len) {
    if (obuff.size() + len > SPRINTF_MAX_RESULT) sprintf_error(ERR_BUFF_OVERFLOW);
    obuff.append(s, len);
}
void add_char(char c) { add_text(&c, 1); }

// n pad characters: the pad string repeated (cut at the end), or blanks.
void add_pad(const std::string &pad, size_t n) {
    if (obuff.size() + n > SPRINTF_MAX_RESULT) sprintf_error(ERR_BUFF_OVERFLOW);
    if (pad.empty()) {
        obuff.append(n, ' ');
        return;
    }
    for (size_t i = 0; i < n; i++) obuff.push_back(pad[i % pad.size()]);
}

// Writes the text justified in a field; the pad after it only with
// `trailing` (when more output follows on the line).
void add_justified(const char *s, size_t len, size_t field, justify_t justify, const std::string &pad,
                   bool trailing) {
    if (len >= field) {
        add_text(s, len);
        return;
    }
    size_t gap = field - len;
    switch (justify) {
    case JUSTIFY_RIGHT:
        add_pad(pad, gap);
        add_text(s, len);
        break;
    case JUSTIFY_CENTRE:
        add_pad(pad, gap - gap / 2);
        add_text(s, len);
        if (trailing) add_pad(pad, gap / 2);
        break;
    case JUSTIFY_LEFT:
        add_text(s, len);
        if (trailing) add_pad(pad, gap);
        break;
    }
}

size_t output_column() {
    size_t nl = obuff.rfind('\n');
    return nl == std::string::npos ? obuff.size() : obuff.size() - nl - 1;
}

void pad_to_column(size_t column) {
    size_t at = output_column();
    if (at < column) add_pad(std::string(), column - at);
}

const svalue_t *next_arg() {
    if (++cur_arg >= run_num_args) sprintf_error(ERR_TOO_FEW_ARGS);
    return &run_args[cur_arg];
}

bool is_blank(char c) { return c == ' '; }

// Produces the next line of a column record; `more` tells whether more
// output follows on the same line.
column_status_t column_line(record_t *r, bool more) {
    const std::string &t = r->text;
    if (r->started && !r->ended_at_newline)
        while (r->pos < t.size() && is_blank(t[r->pos])) r->pos++;
    r->started = true;
    const char *s = t.data() + r->pos;
    size_t rest = t.size() - r->pos, p = r->line_width;
    size_t take, next;
    bool newline = false;
    const void *nl = memchr(s, '\n', std::min(rest, p + 1));
    if (nl) {
        take = size_t(static_cast<const char *>(nl) - s);
        next = r->pos + take + 1;
        newline = true;
    } else if (rest <= p) {
        take = rest;
        next = t.size();
    } else if (is_blank(s[p])) {
        take = next = p;
        next += r->pos;
    } else {
        size_t b = p - 1;
        while (b > 0 && !is_blank(s[b])) b--;
        take = b > 0 ? b : p;
        next = r->pos + take;
    }
    r->pos = next;
    r->ended_at_newline = newline;
    add_justified(s, take, size_t(r->width), r->justify, r->pad, more);
    if (r->pos >= t.size()) return newline ? COLUMN_DONE_AT_NEWLINE : COLUMN_DONE;
    if (!newline && std::all_of(t.begin() + long(r->pos), t.end(), is_blank)) return COLUMN_DONE;
    return COLUMN_MORE;
}

// Produces the next row of a table record; true when it was the last.
bool table_row(record_t *r, bool more) {
    int row = r->next_row++;
    int cells = 0;
    int num_lines = int(r->lines.size());
    for (int k = 0; k < r->columns; k++) {
        int index = k * r->rows + row;
        if (index >= num_lines) break;
        bool last_cell = k + 1 == r->columns || (k + 1) * r->rows + row >= num_lines;
        const std::pair<size_t, size_t> &line = r->lines[size_t(index)];
        size_t len = std::min(line.second, size_t(r->cell_width));
        add_justified(r->text.data() + line.first, len, size_t(r->cell_width), r->justify, r->pad,
                      !last_cell || more || !r->pad.empty());
        cells++;
    }
    if (!r->pad.empty()) add_pad(r->pad, size_t((r->columns - cells) * r->cell_width + r->end_pad));
    return r->next_row >= r->rows;
}

// Sets a table record up from its text: its lines (a final newline ends
// the last line, it does not start another), the columns and rows.
void lay_out_table(record_t *r, const spec_t &spec) {
    const std::string &t = r->text;
    size_t longest = 0;
    for (size_t start = 0; start < t.size();) {
        size_t nl = t.find('\n', start);
        size_t end = nl == std::string::npos ? t.size() : nl;
        r->lines.emplace_back(start, end - start);
        longest = std::max(longest, end - start);
        start = nl == std::string::npos ? t.size() : nl + 1;
    }
    int num_lines = int(r->lines.size());
    int k;
    if (spec.precision_given && spec.precision > 0) {
        k = spec.precision;
    } else {
        k = int(std::min<size_t>(size_t(spec.field) / (longest + 2), size_t(INT_MAX)));
        if (k < 1) k = 1;
        if (k < num_lines && num_lines % k) {
            int rows = (num_lines - 1) / k + 1;
            k -= (k - num_lines % k) / rows;
        }
    }
    r->rows = (num_lines - 1) / k + 1;
    r->cell_width = spec.field / k;
    r->end_pad = spec.field % k;
    if (num_lines < k) {
        r->end_pad += (k - num_lines) * r->cell_width;
        k = num_lines;
    }
    r->columns = k;
}

// Column and table mode for a text: the first line at once, the rest kept.
void start_record(const spec_t &spec, const char *s, size_t len, bool more) {
    if (spec.field <= 0) sprintf_error(ERR_CST_REQUIRES_FS);
    record_t r;
    r.table = spec.table;
    r.text.assign(s, len);
    r.pad = spec.pad;
    r.justify = spec.justify;
    r.width = spec.field;
    r.start = output_column();
    if (spec.table) {
        lay_out_table(&r, spec);
        if (r.lines.empty()) return;
        if (!table_row(&r, more)) csts.push_back(std::move(r));
        return;
    }
    r.line_width = size_t(spec.field);
    if (spec.precision_given && spec.precision > 0 && spec.precision < spec.field)
        r.line_width = size_t(spec.precision);
    column_status_t status = column_line(&r, more);
    if (status == COLUMN_MORE) csts.push_back(std::move(r));
    else if (status == COLUMN_DONE_AT_NEWLINE) add_char('\n');
}

// At a newline of the format (or its end): the next line of every pending
// record, until none is left.
void continue_records(bool at_newline) {
    add_char('\n');
    column_status_t last = COLUMN_MORE;
    for (;;) {
        for (size_t i = 0; i < csts.size();) {
            record_t &r = csts[i];
            pad_to_column(r.start);
            bool more = i + 1 < csts.size();
            column_status_t status = r.table ? (table_row(&r, more) ? COLUMN_DONE : COLUMN_MORE) : column_line(&r, more);
            if (status == COLUMN_MORE) {
                i++;
                continue;
            }
            last = status;
            csts.erase(csts.begin() + long(i));
        }
        if (!csts.empty() || at_newline) add_char('\n');
        if (csts.empty()) break;
    }
    if (last == COLUMN_DONE_AT_NEWLINE) add_char('\n');
}

// A text conversion ("s", "O"): truncation, then columns, tables or a field.
void convert_text(const spec_t &spec, const char *s, size_t len, bool more) {
    if (spec.column || spec.table) {
        start_record(spec, s, len, more);
        return;
    }
    if (spec.precision_given && spec.precision > 0 && size_t(spec.precision) < len) len = size_t(spec.precision);
    bool trailing = more || len == 0 || s[len - 1] != '\n';
    add_justified(s, len, size_t(spec.field), spec.justify, spec.pad, trailing);
}

// Formats a number with the C library: "%", the sign, the precision, the
// conversion.
template <class T>
void convert_number(const spec_t &spec, T value, bool more) {
    if (spec.precision_given && size_t(spec.precision) > SPRINTF_MAX_RESULT) sprintf_error(ERR_BUFF_OVERFLOW);
    char format[32];
    int at = 0;
    format[at++] = '%';
    if (spec.sign) format[at++] = spec.sign;
    if (spec.precision_given) at += snprintf(format + at, sizeof format - size_t(at), ".%d", spec.precision);
    format[at++] = spec.conversion;
    format[at] = '\0';
    char small[128];
    int n = snprintf(small, sizeof small, format, value);
    if (n < 0) sprintf_error(ERR_INVALID_FORMAT_STR);
    if (size_t(n) < sizeof small) {
        add_justified(small, size_t(n), size_t(spec.field), spec.justify, spec.pad, more);
        return;
    }
    std::string big(size_t(n) + 1, '\0');
    snprintf(big.data(), big.size(), format, value);
    add_justified(big.data(), size_t(n), size_t(spec.field), spec.justify, spec.pad, more);
}

// Runs one conversion on one value; `more` when more output follows on
// the line (format text, or further elements of an at-sign conversion).
void convert(const spec_t &spec, const svalue_t *v, bool more) {
    switch (spec.conversion) {
    case 's':
        if (v->type == T_STRING) {
            convert_text(spec, v->u.const_string, svalue_strlen(v), more);
        } else if (v->type == T_INT && v->u.number == 0) {
            convert_text(spec, "0", 1, more);
        } else {
            sprintf_error(ERR_INCORRECT_ARG_S);
        }
        return;
    case 'O':
        temp_text.clear();
        svalue_to_string(v, &temp_text, 0, false, false, SPRINTF_MAX_RESULT);
        if (temp_text.size() > SPRINTF_MAX_RESULT) sprintf_error(ERR_BUFF_OVERFLOW);
        convert_text(spec, temp_text.data(), temp_text.size(), more);
        return;
    case 'f':
        if (v->type != T_FLOAT) error("ERROR: (s)printf(): Incorrect argument type to %%%c.\n", spec.conversion);
        convert_number(spec, double(v->u.real), more);
        return;
    case 'd':
    case 'i':
    case 'c':
    case 'o':
    case 'x':
    case 'X':
        if (v->type != T_INT) error("ERROR: (s)printf(): Incorrect argument type to %%%c.\n", spec.conversion);
        if (spec.conversion == 'c') {
            char c = char(v->u.number);
            add_justified(&c, 1, size_t(spec.field), spec.justify, spec.pad, more);
        } else if (spec.conversion == 'd' || spec.conversion == 'i') {
            convert_number(spec, v->u.number, more);
        } else {
            convert_number(spec, unsigned(v->u.number), more);
        }
        return;
    default:
        sprintf_error(ERR_INVALID_FORMAT_STR);
    }
}

// Reads a number of the format at *pos (a digit is there); values past
// the result limit are held just above it.
int read_count(const char *fmt, size_t len, size_t *pos) {
    int n = 0;
    for (; *pos < len && fmt[*pos] >= '0' && fmt[*pos] <= '9'; ++*pos) {
        if (n <= int(SPRINTF_MAX_RESULT)) n = n * 10 + (fmt[*pos] - '0');
    }
    return std::min(n, int(SPRINTF_MAX_RESULT) + 1);
}

// Reads the modifiers and the conversion character of the specification
// after a "%" at *pos; *pos is left at the conversion character.
spec_t parse_spec(const char *fmt, size_t len, size_t *pos) {
    spec_t spec;
    enum { FIELD, PRECISION, BOTH } target = FIELD;
    bool number_expected = false;
    auto set_number = [&](int n, bool from_star) {
        number_expected = false;
        if (target != FIELD) {
            spec.precision_given = !(from_star && n < 0);
            spec.precision = std::max(n, 0);
        }
        if (target != PRECISION) spec.field = std::max(n, 0);
    };
    for (;; ++*pos) {
        if (*pos >= len) sprintf_error(ERR_INVALID_FORMAT_STR);
        char c = fmt[*pos];
        switch (c) {
        case ' ':
            if (spec.sign != '+') spec.sign = ' ';
            continue;
        case '+':
            spec.sign = '+';
            continue;
        case '-':
            spec.justify = JUSTIFY_LEFT;
            continue;
        case '|':
            spec.justify = JUSTIFY_CENTRE;
            continue;
        case '=':
            spec.column = true;
            continue;
        case '#':
            spec.table = true;
            continue;
        case '@':
            spec.each = true;
            continue;
        case '\'': {
            std::string pad;
            for (++*pos;; ++*pos) {
                if (*pos >= len) sprintf_error(ERR_UNEXPECTED_EOS);
                if (fmt[*pos] == '\'') break;
                if (fmt[*pos] == '\\' && ++*pos >= len) sprintf_error(ERR_UNEXPECTED_EOS);
                pad.push_back(fmt[*pos]);
            }
            if (pad.empty()) sprintf_error(ERR_NULL_PS);
            spec.pad = std::move(pad);
            continue;
        }
        case '.':
            target = PRECISION;
            number_expected = true;
            continue;
        case ':':
            target = BOTH;
            number_expected = true;
            continue;
        case '*': {
            const svalue_t *a = next_arg();
            if (a->type != T_INT) sprintf_error(ERR_INVALID_STAR);
            set_number(a->u.number, true);
            continue;
        }
        default:
            break;
        }
        if (c >= '0' && c <= '9') {
            if (c == '0' && target == FIELD && *pos + 1 < len &&
                ((fmt[*pos + 1] >= '1' && fmt[*pos + 1] <= '9') || fmt[*pos + 1] == '*')) {
                spec.pad = "0";
                continue;
            }
            set_number(read_count(fmt, len, pos), false);
            --*pos;
            continue;
        }
        if (number_expected) sprintf_error(ERR_PRES_EXPECTED);
        spec.conversion = c;
        return spec;
    }
}

// A counted copy of a value for the length of a scope: the master's
// object_name apply may change the array an at-sign conversion walks.
struct held_value_t {
    svalue_t v;
    explicit held_value_t(const svalue_t *src) { assign_svalue_no_free(&v, src); }
    held_value_t(const held_value_t &) = delete;
    held_value_t &operator=(const held_value_t &) = delete;
    ~held_value_t() { free_svalue(&v, "sprintf"); }
};

// Clears the pending records when a run ends, by an error too.
struct run_guard_t {
    ~run_guard_t() { csts.clear(); }
};

}  // namespace

const std::string &format_text(const char *fmt, size_t len, const svalue_t *args, int num_args) {
    if (in_object_name_apply) error("Illegal to use sprintf() within the object_name() master call.\n");
    run_guard_t guard;
    obuff.clear();
    csts.clear();
    cur_arg = -1;
    run_args = args;
    run_num_args = num_args;
    for (size_t pos = 0;;) {
        if (pos >= len || fmt[pos] == '\n') {
            bool at_end = pos >= len;
            if (!csts.empty()) continue_records(!at_end);
            else if (!at_end) add_char('\n');
            if (at_end) break;
            pos++;
            continue;
        }
        if (fmt[pos] != '%') {
            size_t run = pos;
            while (run < len && fmt[run] != '%' && fmt[run] != '\n') run++;
            add_text(fmt + pos, run - pos);
            pos = run;
            continue;
        }
        if (pos + 1 < len && fmt[pos + 1] == '%') {
            add_char('%');
            pos += 2;
            continue;
        }
        pos++;
        spec_t spec = parse_spec(fmt, len, &pos);
        const svalue_t *arg = next_arg();
        bool line_goes_on = pos + 1 < len && fmt[pos + 1] != '\n';
        if (spec.each) {
            if (arg->type != T_ARRAY) sprintf_error(ERR_ARRAY_EXPECTED);
            held_value_t array(arg);
            const array_t *a = array.v.u.arr;
            for (int i = 0; i < a->size; i++) {
                held_value_t element(&a->item[i]);
                convert(spec, &element.v, line_goes_on || i + 1 < a->size);
            }
        } else {
            convert(spec, arg, line_goes_on);
        }
        pos++;
    }
    return obuff;
}

// Sends printf's text to the command giver: its connection, or its
// catch_tell when it has none.
static void tell_command_giver(const std::string &text) {
    object_t *ob = command_giver;
    if (!ob || (ob->flags & O_DESTRUCTED)) return;
    tell_object(ob, text.c_str());
}

void f_sprintf() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    const std::string &text = format_text(arg[0].u.const_string, svalue_strlen(&arg[0]), arg + 1, num_arg - 1);
    char *result = int_string_copy_n(text.data(), text.size());
    pop_n_elems(num_arg);
    push_malloced_string(result);
}

void f_printf() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    const std::string &text = format_text(arg[0].u.const_string, svalue_strlen(&arg[0]), arg + 1, num_arg - 1);
    std::string message = text;
    pop_n_elems(num_arg);
    tell_command_giver(message);
}
