// The value text encoding: one writer templated over its destination (a
// size count, a sized buffer or a growing string), and a reader whose first
// pass checks the structure and counts the elements of every aggregate, so
// that the second pass allocates each one at its final size.
#include "persistence/value_text.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "values/array.h"
#include "values/class.h"
#include "values/mapping.h"
#include "values/stralloc.h"

// Room for the text of one number ("%#g" of a float is at most some 15
// characters; an integer at most 11).
constexpr size_t NUMBER_TEXT_SIZE = 64;

// ---------------------------------------------------------------- writing

namespace {

// Destinations of the writer.
struct size_out_t {
    size_t n = 0;
    size_t limit = SIZE_MAX;  // counting stops once n passes it
    void put(char) { n++; }
    void put(const char *, size_t len) { n += len; }
    bool full() const { return n > limit; }
};

struct cursor_out_t {
    char *p;
    void put(char c) { *p++ = c; }
    void put(const char *s, size_t len) {
        memcpy(p, s, len);
        p += len;
    }
    bool full() const { return false; }
};

struct string_out_t {
    std::string *s;
    void put(char c) { s->push_back(c); }
    void put(const char *text, size_t len) { s->append(text, len); }
    bool full() const { return false; }
};

[[noreturn]] void too_deep() {
    error("Mappings and/or arrays nested too deep (%d) for save_object\n", MAX_SAVE_SVALUE_DEPTH);
}

template <class Out>
void put_string(const char *s, size_t len, Out &out) {
    out.put('"');
    for (size_t i = 0; i < len; i++) {
        char c = s[i];
        switch (c) {
        case '"':
        case '\\':
        case '\r':
            out.put('\\');
            out.put(c);
            break;
        case '\n':
            out.put('\r');
            break;
        default:
            out.put(c);
        }
    }
    out.put('"');
}

// Writes v; `depth` counts the aggregates around it. A destination that is
// full stops the walk early (the size count of save_variable).
template <class Out>
void encode(const svalue_t *v, Out &out, int depth) {
    char buf[NUMBER_TEXT_SIZE];
    switch (v->type) {
    case T_INT: {
        std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v->u.number);
        out.put(buf, size_t(r.ptr - buf));
        break;
    }
    case T_FLOAT: {
        int n = snprintf(buf, sizeof buf, "%#g", double(v->u.real));
        out.put(buf, size_t(n));
        break;
    }
    case T_STRING:
        put_string(v->u.const_string, svalue_strlen(v), out);
        break;
    case T_ARRAY:
    case T_CLASS: {
        if (depth >= MAX_SAVE_SVALUE_DEPTH) too_deep();
        bool is_class = v->type == T_CLASS;
        out.put(is_class ? "(/" : "({", 2);
        const array_t *a = v->u.arr;
        for (int i = 0; i < a->size && !out.full(); i++) {
            encode(&a->item[i], out, depth + 1);
            out.put(',');
        }
        out.put(is_class ? "/)" : "})", 2);
        break;
    }
    case T_MAPPING: {
        if (depth >= MAX_SAVE_SVALUE_DEPTH) too_deep();
        out.put("([", 2);
        const mapping_t *m = v->u.map;
        for (int b = m->table_size; b >= 0 && !out.full(); b--) {
            for (const mapping_node_t *node = m->table[b]; node; node = node->next) {
                encode(&node->key, out, depth + 1);
                out.put(':');
                encode(&node->value, out, depth + 1);
                out.put(',');
            }
        }
        out.put("])", 2);
        break;
    }
    default:
        break;
    }
}

}  // namespace

size_t svalue_save_size(const svalue_t *v) {
    size_out_t out;
    encode(v, out, 0);
    return out.n;
}

char *save_svalue(const svalue_t *v, char *cursor) {
    cursor_out_t out{cursor};
    encode(v, out, 0);
    return out.p;
}

void save_svalue_append(const svalue_t *v, std::string *out) {
    string_out_t o{out};
    encode(v, o, 0);
}

bool svalue_saves_as_zero(const svalue_t *v) { return v->type == T_INT && v->u.number == 0; }

char *save_variable(const svalue_t *v) {
    size_out_t size;
    size.limit = size_t(max_string_length);
    encode(v, size, 0);
    if (size.full()) error("save_variable(): the text would be longer than the maximum string length.\n");
    char *text = int_new_string(size.n);
    save_svalue(v, text);
    return text;
}

// ---------------------------------------------------------------- reading

namespace {

// A value owned only by a native frame: released when the frame is left,
// by a return or an error.
struct held_value_t {
    svalue_t v = const0;
    held_value_t() = default;
    held_value_t(const held_value_t &) = delete;
    held_value_t &operator=(const held_value_t &) = delete;
    ~held_value_t() { free_svalue(&v, "restore_svalue"); }
    // Hands the value over to the caller.
    svalue_t take() {
        svalue_t r = v;
        v = const0;
        return r;
    }
};

// The state of reading one outermost aggregate: the element counts of the
// aggregates in the order they open, and the next one the reading pass uses.
struct reader_t {
    const char *end;
    std::vector<size_t> counts;
    size_t next_count = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool opens_aggregate(const char *p, const char *end) {
    return p + 1 < end && p[0] == '(' && (p[1] == '{' || p[1] == '[' || p[1] == '/');
}
bool closes(const char *p, const char *end, char c) { return p + 1 < end && p[0] == c && p[1] == ')'; }

restore_error_t error_of(char open) {
    switch (open) {
    case '{': return RESTORE_ARRAY;
    case '[': return RESTORE_MAPPING;
    default: return RESTORE_CLASS;
    }
}

// Characters that end an unquoted element in the first pass.
bool ends_token(char c) {
    switch (c) {
    case ',':
    case ':':
    case '"':
    case '(':
    case ')':
    case '}':
    case ']':
    case '/':
        return true;
    default:
        return false;
    }
}

// Moves *pp past the string whose quote it points at; false when the text
// ends first (a backslash at the very end included).
bool skip_string(const char **pp, const char *end) {
    const char *p = *pp + 1;
    for (; p < end && *p != '"'; p++) {
        if (*p == '\\' && ++p == end) return false;
    }
    if (p == end) return false;
    *pp = p + 1;
    return true;
}

restore_error_t scan_aggregate(reader_t *r, const char **pp, int depth);

// First pass over one element ending at `delim`: strings must be closed
// (else string_error), nested aggregates well formed; anything else is
// skipped up to a structural character. *pp is left at the delimiter.
restore_error_t scan_element(reader_t *r, const char **pp, char delim, restore_error_t error,
                             restore_error_t string_error, int depth) {
    const char *p = *pp;
    if (p == r->end) return error;
    if (*p == delim) return RESTORE_OK;
    if (*p == '"') {
        if (!skip_string(pp, r->end)) return string_error;
        return RESTORE_OK;
    }
    if (*p == '(') {
        if (!opens_aggregate(p, r->end)) return error;
        return scan_aggregate(r, pp, depth + 1);
    }
    while (p < r->end && !ends_token(*p)) p++;
    *pp = p;
    return RESTORE_OK;
}

// First pass over the aggregate whose "(" *pp points at; records its count
// and leaves *pp after its closing bracket.
restore_error_t scan_aggregate(reader_t *r, const char **pp, int depth) {
    const char *p = *pp;
    char open = p[1];
    restore_error_t error = error_of(open);
    if (depth > MAX_SAVE_SVALUE_DEPTH) return error;
    size_t slot = r->counts.size();
    r->counts.push_back(0);
    size_t n = 0;
    p += 2;
    for (;;) {
        if (p == r->end) return error;
        if (open == '[') {
            if (*p == ']') {
                if (!closes(p, r->end, ']')) return error;
                break;
            }
            if (restore_error_t e = scan_element(r, &p, ':', error, RESTORE_STRING, depth)) return e;
            if (p == r->end || *p++ != ':') return error;
            if (restore_error_t e = scan_element(r, &p, ',', error, error, depth)) return e;
            if (p == r->end || *p++ != ',') return error;
            n += 2;
        } else {
            if (*p == '}' || *p == '/') {
                if (!closes(p, r->end, *p)) return error;
                break;
            }
            if (restore_error_t e = scan_element(r, &p, ',', error, error, depth)) return e;
            if (p == r->end || *p++ != ',') return error;
            n++;
        }
    }
    r->counts[slot] = n;
    *pp = p + 2;
    return RESTORE_OK;
}

// Reads the string whose quote *pp points at (the first pass found it
// closed, or the caller checks) into *dest: a shared string when `shared`.
restore_error_t read_string(const char **pp, const char *end, svalue_t *dest, bool shared,
                            restore_error_t error) {
    const char *start = *pp + 1;
    size_t len = 0;
    const char *p = start;
    for (; p < end && *p != '"'; p++, len++) {
        if (*p == '\\' && ++p == end) return error;
    }
    if (p == end) return error;
    *pp = p + 1;
    std::string decoded;
    char *text;
    if (shared) {
        decoded.resize(len);
        text = decoded.data();
    } else {
        text = int_new_string(len);
    }
    size_t out = 0;
    for (p = start; *p != '"'; p++) {
        if (*p == '\\') text[out++] = *++p;
        else text[out++] = *p == '\r' ? '\n' : *p;
    }
    dest->type = T_STRING;
    dest->u.raw = 0;
    if (shared) {
        dest->subtype = STRING_SHARED;
        dest->u.string = make_shared_string(decoded.c_str());
    } else {
        dest->subtype = STRING_MALLOCED;
        dest->u.string = text;
    }
    return RESTORE_OK;
}

// Matches what "%#g" writes for an infinity or a NaN ("inf", "-inf",
// "nan", "-nan") at p; returns its length, 0 when it is not one.
size_t special_float_length(const char *p, const char *end) {
    const char *q = p;
    if (q < end && *q == '-') q++;
    if (end - q < 3) return 0;
    if (memcmp(q, "inf", 3) && memcmp(q, "nan", 3)) return 0;
    return size_t(q + 3 - p);
}

// Reads the number at *pp into *dest and leaves *pp at the character after
// it; RESTORE_NUMERIC when it is malformed.
restore_error_t read_number(const char **pp, const char *end, svalue_t *dest) {
    const char *start = *pp, *p = start;
    if (size_t special = special_float_length(p, end)) {
        bool negative = *p == '-';
        bool is_nan = p[negative ? 1 : 0] == 'n';
        float f = is_nan ? __builtin_nanf("") : __builtin_inff();
        dest->type = T_FLOAT;
        dest->subtype = 0;
        dest->u.raw = 0;
        dest->u.real = negative ? -f : f;
        *pp = p + special;
        return RESTORE_OK;
    }
    bool negative = false;
    if (*p == '-') {
        negative = true;
        p++;
    }
    if (p == end || !is_digit(*p)) return RESTORE_NUMERIC;
    uint32_t digits = 0;
    for (; p < end && is_digit(*p); p++) digits = digits * 10 + uint32_t(*p - '0');
    bool is_float = false;
    // "%#g" writes six significant digits and always the point, so a float
    // of six integer digits is saved as "123456.": no digit after the point
    // is accepted.
    if (p < end && *p == '.') {
        while (++p < end && is_digit(*p)) {
        }
        is_float = true;
    }
    if (p < end && *p == 'e') {
        if (++p == end || (*p != '+' && *p != '-')) return RESTORE_NUMERIC;
        if (++p == end || !is_digit(*p)) return RESTORE_NUMERIC;
        while (p < end && is_digit(*p)) p++;
        is_float = true;
    }
    *pp = p;
    dest->subtype = 0;
    dest->u.raw = 0;
    if (!is_float) {
        dest->type = T_INT;
        dest->u.number = int32_t(negative ? 0u - digits : digits);
        return RESTORE_OK;
    }
    std::string token(start, p);
    dest->type = T_FLOAT;
    dest->u.real = strtof(token.c_str(), nullptr);
    return RESTORE_OK;
}

restore_error_t read_aggregate(reader_t *r, const char **pp, svalue_t *dest);

// Second pass over one element ending at `delim`, read into *dest (which
// holds 0). A number must be followed by the delimiter.
restore_error_t read_element(reader_t *r, const char **pp, char delim, restore_error_t error,
                             restore_error_t string_error, bool shared, svalue_t *dest) {
    const char *p = *pp;
    if (p == r->end) return error;
    char c = *p;
    if (c == delim) return RESTORE_OK;
    if (c == '"') return read_string(pp, r->end, dest, shared, string_error);
    if (c == '(') {
        if (!opens_aggregate(p, r->end)) return error;
        return read_aggregate(r, pp, dest);
    }
    if (c == '-' || is_digit(c) || special_float_length(p, r->end)) {
        if (restore_error_t e = read_number(pp, r->end, dest)) return e;
        return *pp < r->end && **pp == delim ? RESTORE_OK : error;
    }
    return error;
}

// Second pass over the aggregate whose "(" *pp points at, allocated at the
// size the first pass counted and stored in *dest (holding 0) at once, so
// that the caller's owner releases it on any failure.
restore_error_t read_aggregate(reader_t *r, const char **pp, svalue_t *dest) {
    const char *p = *pp;
    char open = p[1];
    restore_error_t error = error_of(open);
    if (r->next_count >= r->counts.size()) return error;
    size_t count = r->counts[r->next_count++];
    p += 2;
    if (open == '[') {
        mapping_t *m = allocate_mapping(int(count / 2));
        dest->type = T_MAPPING;
        dest->u.map = m;
        while (!closes(p, r->end, ']')) {
            held_value_t key, value;
            if (restore_error_t e = read_element(r, &p, ':', error, RESTORE_STRING, true, &key.v)) return e;
            if (p == r->end || *p++ != ':') return error;
            if (restore_error_t e = read_element(r, &p, ',', error, error, false, &value.v)) return e;
            if (p == r->end || *p++ != ',') return error;
            *find_for_insert(m, &key.v, 1) = value.take();
        }
    } else {
        if (count > size_t(INT_MAX)) return error;
        array_t *a = open == '/' ? allocate_class_by_size(int(count)) : allocate_array(int(count));
        dest->type = open == '/' ? T_CLASS : T_ARRAY;
        dest->u.arr = a;
        size_t i = 0;
        for (; !closes(p, r->end, '}') && !closes(p, r->end, '/'); i++) {
            if (i >= count) return error;
            if (restore_error_t e = read_element(r, &p, ',', error, error, false, &a->item[i])) return e;
            if (p == r->end || *p++ != ',') return error;
        }
        if (i != count) return error;
    }
    *pp = p + 2;
    return RESTORE_OK;
}

}  // namespace

restore_error_t restore_svalue(const char *text, size_t len, svalue_t *dest) {
    const char *end = text + len;
    held_value_t result;
    if (len == 0) {
        *dest = const0;
        return RESTORE_OK;
    }
    const char *p = text;
    switch (*p) {
    case '"': {
        if (restore_error_t e = read_string(&p, end, &result.v, false, RESTORE_STRING)) return e;
        if (p != end) return RESTORE_STRING;
        break;
    }
    case '(': {
        if (!opens_aggregate(p, end)) return RESTORE_GENERAL;
        restore_error_t error = error_of(p[1]);
        reader_t r{end, {}, 0};
        const char *scan = p;
        if (restore_error_t e = scan_aggregate(&r, &scan, 1)) return e;
        if (scan != end) return error;
        if (restore_error_t e = read_aggregate(&r, &p, &result.v)) return e;
        break;
    }
    default:
        if (*p == '-' || is_digit(*p) || special_float_length(p, end)) {
            if (restore_error_t e = read_number(&p, end, &result.v)) return e;
        }
        break;
    }
    *dest = result.take();
    return RESTORE_OK;
}

void restore_variable(svalue_t *dest, const char *text, size_t len) {
    *dest = const0;
    switch (restore_svalue(text, len, dest)) {
    case RESTORE_OK:
    case RESTORE_CLASS:
        return;
    case RESTORE_GENERAL:
        error("restore_object(): Illegal general format.\n");
    case RESTORE_NUMERIC:
        error("restore_object(): Illegal numeric format.\n");
    case RESTORE_ARRAY:
        error("restore_object(): Illegal array format.\n");
    case RESTORE_MAPPING:
        error("restore_object(): Illegal mapping format.\n");
    case RESTORE_STRING:
        error("restore_object(): Illegal string format.\n");
    }
}
