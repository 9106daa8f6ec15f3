// Small text utilities: repeat_string and filter_ansi.
#include <cstring>

#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/stralloc.h"

static constexpr char ESC = 27;

static bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// repeat_string(text, count): a result that would reach the maximum string
// length is the undefined zero, as replace_string gives for one. An empty
// result is the constant empty string, whatever the count: the work is
// never more than the result's length.
void f_repeat_string() {
    int count = sp->u.number;
    svalue_t *text = sp - 1;
    sp--;
    if (count == 1) return;
    size_t len = svalue_strlen(text);
    if (count <= 0 || len == 0) {
        free_string_svalue(text);
        text->subtype = STRING_CONSTANT;
        text->u.const_string = "";
        return;
    }
    size_t total = len * size_t(count);
    if (total >= size_t(max_string_length)) {
        free_string_svalue(text);
        *text = const0u;
        return;
    }
    char *result = int_new_string(total);
    for (int i = 0; i < count; i++) memcpy(result + len * size_t(i), text->u.const_string, len);
    free_string_svalue(text);
    text->subtype = STRING_MALLOCED;
    text->u.string = result;
}

// filter_ansi(text): a new string without the escape sequences, each an ESC
// and everything up to and including the next ASCII letter.
void f_filter_ansi() {
    const char *s = sp->u.const_string;
    size_t len = svalue_strlen(sp);
    size_t kept = 0;
    for (size_t i = 0; i < len; i++) {
        if (s[i] != ESC) {
            kept++;
            continue;
        }
        while (i < len && !is_ascii_letter(s[i])) i++;
    }
    char *result = int_new_string(kept);
    size_t w = 0;
    for (size_t i = 0; i < len; i++) {
        if (s[i] != ESC) {
            result[w++] = s[i];
            continue;
        }
        while (i < len && !is_ascii_letter(s[i])) i++;
    }
    pop_stack();
    push_malloced_string(result);
}
