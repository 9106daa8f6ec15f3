// sscanf: the format walk with its conversions (%d %x %f %s %(regexp), "*"
// to suppress storing, the look-ahead that ends a %s, the leftover input)
// and the stack reshaping of the instruction around it.
#include "efuns/sscanf.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bytecode/instrs.h"
#include "bytecode/opcodes.h"
#include "core/error.h"
#include "efuns/regexp_efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/stralloc.h"

namespace {

const char TOO_FEW_ARGUMENTS[] = "Too few arguments to sscanf()\n";
// The text of the same error when a %s and the conversion after it are
// checked together.
const char TOO_FEW_FOR_PAIR[] = "Too few arguments to sscanf().\n";

// The result slots still free, filled from the top down.
struct result_slots_t {
    svalue_t *next;
    int left;
};

void need_slots(const result_slots_t &slots, int n, const char *message) {
    if (slots.left < n) error("%s", message);
}

void store_value(result_slots_t &slots, svalue_t v) {
    *slots.next-- = v;
    slots.left--;
}

void store_string(result_slots_t &slots, const char *from, size_t len) {
    svalue_t v{T_STRING, STRING_MALLOCED, {0}};
    v.u.string = int_string_copy_n(from, len);
    store_value(slots, v);
}

// %d and %x: an integer as strtol reads it in base 10 or 16, clamped to the
// LPC range. False when nothing is readable.
bool read_integer(const char *&in, int base, int32_t *out) {
    char *end;
    long n = strtol(in, &end, base);
    if (end == in) return false;
    in = end;
    *out = n > INT_MAX ? INT_MAX : n < INT_MIN ? INT_MIN : int32_t(n);
    return true;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// %f: white space, an optional sign, digits, then optionally "." and more
// digits; no exponent. False when no digit is found.
bool read_float(const char *&in, double *out) {
    const char *s = in;
    while (isspace(static_cast<unsigned char>(*s))) s++;
    bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    double value = 0.0;
    bool digits = false;
    for (; is_digit(*s); s++, digits = true) value = value * 10.0 + (*s - '0');
    if (*s == '.' && (digits || is_digit(s[1]))) {
        double scale = 1.0;
        for (s++; is_digit(*s); s++, digits = true) {
            scale /= 10.0;
            value += (*s - '0') * scale;
        }
    }
    if (!digits) return false;
    in = s;
    *out = negative ? -value : value;
    return true;
}

// Where a %s followed by conversion `type` ends: before the first place the
// conversion can read from, or at the end of the input.
const char *string_end_before(const char *in, char type) {
    const char *s = in;
    switch (type) {
    case 'd':
        while (*s && !is_digit(*s)) s++;
        break;
    case 'f':
        while (*s && !is_digit(*s) && !(*s == '.' && is_digit(s[1]))) s++;
        break;
    case 'x':
        while (*s && !(s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && isxdigit(static_cast<unsigned char>(s[2]))))
            s++;
        break;
    default:
        while (*s && *s != '%') s++;
        break;
    }
    return s;
}

// Reads and stores (unless skip) a %d, %x or %f at in. False when nothing
// is readable.
bool read_number(result_slots_t &slots, char type, bool skip, const char *&in) {
    if (type == 'f') {
        double d;
        if (!read_float(in, &d)) return false;
        if (!skip) {
            svalue_t v{T_FLOAT, 0, {0}};
            v.u.real = static_cast<float>(d);
            store_value(slots, v);
        }
        return true;
    }
    int32_t n;
    if (!read_integer(in, type == 'd' ? 10 : 16, &n)) return false;
    if (!skip) store_value(slots, make_int_svalue(n));
    return true;
}

// The expression of a %( conversion whose "(" is at fmt: parentheses nest
// and a backslash protects the next character. Returns the position after
// the closing ")" with the text between in *text, or null when the ")" is
// missing or a backslash ends the format.
const char *read_format_regexp(const char *fmt, std::string *text) {
    int depth = 0;
    const char *p = fmt;
    for (;; p++) {
        if (!*p) return nullptr;
        if (*p == '\\') {
            if (!*++p) return nullptr;
        } else if (*p == '(') {
            depth++;
        } else if (*p == ')' && --depth == 0) {
            break;
        }
    }
    text->assign(fmt + 1, size_t(p - fmt - 1));
    return p + 1;
}

}  // namespace

int inter_sscanf(svalue_t *top, const char *input, const char *format, int n) {
    result_slots_t slots{top, n};
    int count = 0;
    const char *in = input, *fmt = format;
    for (;;) {
        for (; *fmt && *fmt != '%'; fmt++, in++)
            if (*fmt != *in) return count;
        if (!*fmt) {
            if (*in && slots.left) {
                store_string(slots, in, strlen(in));
                count++;
            }
            return count;
        }
        const char *conversion = ++fmt;  // after the "%", for messages
        if (*fmt == '%') {
            if (*in != '%') return count;
            in++;
            fmt++;
            continue;
        }
        bool skip = *fmt == '*';
        if (skip) fmt++;
        char type = *fmt++;
        switch (type) {
        case '\0':
            error("Format string cannot end in '%%' in sscanf()\n");
        case 'd':
        case 'x':
        case 'f':
            if (!skip) need_slots(slots, 1, TOO_FEW_ARGUMENTS);
            if (!read_number(slots, type, skip, in)) return count;
            count++;
            continue;
        case '(': {
            if (!skip) need_slots(slots, 1, TOO_FEW_ARGUMENTS);
            std::string text;
            const char *after = read_format_regexp(fmt - 1, &text);
            if (!after) error("Bad regexp format: '%%%s' in sscanf format string\n", conversion);
            regexp_ptr prog = compile_efun_regexp(text.c_str());
            if (!efun_regexec(prog.get(), in) || prog->startp[0] != in) return count;
            if (!skip) store_string(slots, in, size_t(prog->endp[0] - in));
            count++;
            in = prog->endp[0];
            fmt = after;
            continue;
        }
        case 's':
            break;
        default:
            error("Bad type : '%%%c' in sscanf() format string\n", type);
        }

        // %s: its end is decided by what follows it in the format.
        if (!*fmt) {
            if (!skip) {
                need_slots(slots, 1, TOO_FEW_ARGUMENTS);
                store_string(slots, in, strlen(in));
            }
            return count + 1;
        }
        if (*fmt != '%') {
            // Literal text up to the next "%": the string ends at its first
            // occurrence in the input.
            if (!skip) need_slots(slots, 1, TOO_FEW_ARGUMENTS);
            size_t len = strcspn(fmt, "%");
            const char *at = static_cast<const char *>(memmem(in, strlen(in), fmt, len));
            if (!at) return count;
            if (!skip) store_string(slots, in, size_t(at - in));
            count++;
            in = at + len;
            fmt += len;
            continue;
        }
        // A second conversion directly after the %s.
        const char *second = ++fmt;
        bool skip_second = *fmt == '*';
        if (skip_second) fmt++;
        char next = *fmt++;
        switch (next) {
        case 's':
            error("Illegal to have 2 adjacent %%s's in format string in sscanf()\n");
        case '\0':
            error("Format string can't end in '%%'.\n");
        case 'd':
        case 'x':
        case 'f':
        case '%':
        case '(':
            break;
        default:
            error("Bad type : '%%%c' in sscanf() format string\n", next);
        }
        need_slots(slots, !skip + (!skip_second && next != '%'), TOO_FEW_FOR_PAIR);
        if (next == '(') {
            std::string text;
            const char *after = read_format_regexp(fmt - 1, &text);
            if (!after) error("Bad regexp format : '%%%s' in sscanf format string\n", second);
            regexp_ptr prog = compile_efun_regexp(text.c_str());
            if (!efun_regexec(prog.get(), in)) {
                if (!skip) store_string(slots, in, strlen(in));
                return count + 1;
            }
            if (!skip) store_string(slots, in, size_t(prog->startp[0] - in));
            if (!skip_second) store_string(slots, prog->startp[0], size_t(prog->endp[0] - prog->startp[0]));
            count += 2;
            in = prog->endp[0];
            fmt = after;
            continue;
        }
        const char *end = string_end_before(in, next);
        if (!skip) store_string(slots, in, size_t(end - in));
        count++;
        in = end;
        if (!*in) return count;
        if (next == '%') {
            in++;
            continue;
        }
        if (!read_number(slots, next, skip_second, in)) return count;
        count++;
    }
}

void f_sscanf(int n) {
    svalue_t *base = sp - 1;
    if (base[0].type != T_STRING) bad_argument(&base[0], T_STRING, 1, F_SSCANF);
    if (base[1].type != T_STRING) bad_argument(&base[1], T_STRING, 2, F_SSCANF);
    check_stack_room(n + 1);
    // The result count, the n slots, then the input and the format above
    // them, so that an error while matching releases everything.
    base[n + 2] = base[1];
    base[n + 1] = base[0];
    base[0] = make_int_svalue(0);
    for (int i = 1; i <= n; i++) base[i] = svalue_t{T_INVALID, 0, {0}};
    sp = base + n + 2;
    int count = inter_sscanf(base + n, base[n + 1].u.const_string, base[n + 2].u.const_string, n);
    pop_2_elems();
    base[0].u.number = count;
}
