// pluralize: the English plural of a noun phrase. The part before the first
// " of " is made plural (its article dropped) by a table of irregular words
// and then by the word's ending; the rest is kept as it is.
#include <cstring>
#include <string>
#include <strings.h>

#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/stralloc.h"

namespace {

// How a word becomes plural: letters cut from its end, then text appended.
struct plural_rule_t {
    size_t cut;
    const char *add;
};

struct irregular_t {
    const char *word;
    plural_rule_t rule;
};

constexpr irregular_t IRREGULARS[] = {
    {"are", {3, "is"}},       {"bus", {0, "es"}},     {"child", {0, "ren"}},   {"die", {1, "ce"}},
    {"deer", {0, ""}},        {"fish", {0, ""}},      {"mackerel", {0, ""}},   {"moose", {0, ""}},
    {"sheep", {0, ""}},       {"do", {0, "es"}},      {"dynamo", {0, "s"}},    {"fife", {0, "s"}},
    {"gum", {0, "s"}},        {"human", {0, "s"}},    {"safe", {0, "s"}},      {"shaman", {0, "s"}},
    {"foot", {3, "eet"}},     {"goose", {4, "eese"}}, {"go", {0, "es"}},       {"have", {2, "s"}},
    {"index", {2, "ices"}},   {"louse", {4, "ice"}},  {"mouse", {4, "ice"}},   {"matrix", {1, "ces"}},
    {"ox", {0, "en"}},        {"sphinx", {1, "ges"}}, {"thief", {1, "ves"}},   {"tooth", {4, "eeth"}},
    {"vax", {0, "en"}},       {"was", {2, "ere"}},
};

constexpr const char *OF_PART = " of ";

bool is_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// The rule for a word by its last letter (either case) and the two before
// it, c2 and c3 (0 where the word has no such letter).
plural_rule_t rule_by_ending(const char *word, size_t len) {
    constexpr plural_rule_t PLAIN = {0, "s"};
    if (!len) return PLAIN;
    char last = lower(word[len - 1]);
    char c2 = len > 1 ? word[len - 2] : 0;
    char c3 = len > 2 ? word[len - 3] : 0;
    switch (last) {
    case 'e':
        if (c2 == 'f' || c2 == 'F') return {2, "ves"};
        break;
    case 'f':
        if (c2 == 'e' || c2 == 'E') return PLAIN;
        if (c2 == 'f' || c2 == 'F') return {2, "ves"};
        return {1, "ves"};
    case 'h':
        if (c2 == 'c' || c2 == 's') return {0, "es"};
        break;
    case 'm':
        if (c2 == 'u') return {2, "a"};
        break;
    case 'n':
        if (c2 == 'a' && c3 == 'm') return {3, "men"};
        break;
    case 'o':
    case 'x':
        return {0, "es"};
    case 's':
        if (c2 == 'i') return {2, "es"};
        if (c2 == 'u') return {2, "i"};
        if (c2 == 'a' || c2 == 'e' || c2 == 'o') return {0, "ses"};
        return {0, "es"};
    case 'y':
        if (!is_vowel(c2)) return {1, "ies"};
        break;
    case 'z':
        if (is_vowel(c2)) return {0, "zes"};
        return {0, "es"};
    default:
        break;
    }
    return PLAIN;
}

plural_rule_t plural_rule(const char *word, size_t len) {
    for (const irregular_t &w : IRREGULARS)
        if (strlen(w.word) == len && !strncasecmp(word, w.word, len)) return w.rule;
    return rule_by_ending(word, len);
}

// Length of the article that starts the part: "a " and "A ", "an " and
// "An ", else 0.
size_t article_length(const char *s, size_t len) {
    if (len >= 2 && (s[0] == 'a' || s[0] == 'A') && s[1] == ' ') return 2;
    if (len >= 3 && (s[0] == 'a' || s[0] == 'A') && s[1] == 'n' && s[2] == ' ') return 3;
    return 0;
}

}  // namespace

void f_pluralize() {
    const char *text = sp->u.const_string;
    size_t len = svalue_strlen(sp);
    if (!len) {
        pop_stack();
        push_number(0);
        return;
    }
    const char *of = strstr(text, OF_PART);
    size_t part_end = of ? size_t(of - text) : len;
    size_t start = article_length(text, part_end);
    const char *part = text + start;
    size_t part_len = part_end - start;
    size_t word_start = part_len;
    while (word_start > 0 && part[word_start - 1] != ' ') word_start--;
    plural_rule_t rule = plural_rule(part + word_start, part_len - word_start);
    size_t cut = rule.cut < part_len - word_start ? rule.cut : part_len - word_start;
    std::string result(part, part_len - cut);
    result += rule.add;
    result.append(text + part_end, len - part_end);
    char *plural = int_string_copy_n(result.data(), result.size() < size_t(max_string_length) ? result.size()
                                                                                               : size_t(max_string_length));
    pop_stack();
    push_malloced_string(plural);
}
