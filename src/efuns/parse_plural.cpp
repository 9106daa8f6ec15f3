// The plurals parse_command derives from an object's ids when it gives no
// plural list: one word by its ending or a table of irregular words, and
// an id of several words by the word before each "of" (or its last word).
#include <cstring>
#include <vector>

#include "efuns/parse_internal.h"
#include "values/stralloc.h"

namespace {

// Words shorter or longer than this are their own plural.
constexpr size_t PLURAL_MIN_LENGTH = 3;
constexpr size_t PLURAL_MAX_LENGTH = 91;

struct irregular_plural_t {
    const char *word;
    const char *plural;
};

constexpr irregular_plural_t IRREGULAR_PLURALS[] = {
    {"corpse", "corpses"}, {"tooth", "teeth"}, {"foot", "feet"},   {"man", "men"},
    {"woman", "women"},    {"child", "children"}, {"sheep", "sheep"}, {"goose", "geese"},
    {"mouse", "mice"},     {"deer", "deer"},    {"moose", "moose"},
};

bool is_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// The id's words, split at single blanks.
std::vector<std::string_view> split_at_blanks(std::string_view id) {
    std::vector<std::string_view> words;
    for (;;) {
        size_t blank = id.find(' ');
        words.push_back(id.substr(0, blank));
        if (blank == std::string_view::npos) return words;
        id.remove_prefix(blank + 1);
    }
}

}  // namespace

std::string parse_one_plural(std::string_view word) {
    size_t len = word.size();
    if (len < PLURAL_MIN_LENGTH || len > PLURAL_MAX_LENGTH) return std::string(word);
    char c = word[len - 1], c2 = word[len - 2];
    // A word of three letters has no third-last letter to look at.
    char c3 = len > 3 ? word[len - 3] : '\0';
    std::string stem(word);
    if (c == 'f') return stem.substr(0, len - 1) + "ves";
    if (c == 'e' && c2 == 'f') return stem.substr(0, len - 2) + "ves";
    if ((c == 'h' && (c2 == 's' || c2 == 'c')) || c == 's' || c == 'x') return stem + "es";
    if (c == 'y' && (!is_vowel(c2) || (c2 == 'u' && c3 == 'q'))) return stem.substr(0, len - 1) + "ies";
    for (const irregular_plural_t &w : IRREGULAR_PLURALS)
        if (word == w.word) return w.plural;
    return stem + "s";
}

char *parse_to_plural(const char *id) {
    std::string plural;
    if (!strchr(id, ' ')) {
        plural = parse_one_plural(id);
    } else {
        std::vector<std::string_view> words = split_at_blanks(id);
        std::vector<bool> make_plural(words.size(), false);
        bool any_of = false;
        for (size_t i = 1; i < words.size(); i++)
            if (words[i] == "of") make_plural[i - 1] = any_of = true;
        // Without an "of" the last word names the thing (red sword).
        if (!any_of) make_plural.back() = true;
        for (size_t i = 0; i < words.size(); i++) {
            if (i) plural += ' ';
            plural += make_plural[i] ? parse_one_plural(words[i]) : std::string(words[i]);
        }
    }
    size_t len = plural.size() < size_t(max_string_length) ? plural.size() : size_t(max_string_length);
    return int_string_copy_n(plural.data(), len);
}
