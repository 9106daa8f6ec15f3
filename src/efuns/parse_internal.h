// parse_command's working state, shared by the files of its matcher: the
// record of one running call (a stack of them, so that an apply made while
// matching may call parse_command again), the word helpers and the element
// matchers that the pattern walk dispatches to.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "values/array.h"
#include "values/svalue.h"

// The state of one running parse. Every array is a counted reference (or
// null), released when the record is popped.
struct parse_globals_t {
    parse_globals_t *next;  // the enclosing call's record, or null
    // The object list: the caller's array or `inventory`; not counted here
    // (the argument slot or `inventory` holds it).
    array_t *obarr;
    // Per position of the object list: the object's list (an array),
    // integer 1 when it gave none, integer 0 when not yet asked.
    array_t *id_lists;
    array_t *plural_lists;
    array_t *adjective_lists;
    // The master's lists; null when the master gave no array.
    array_t *default_ids;
    array_t *default_plurals;
    array_t *default_adjectives;
    array_t *prepositions;
    bool has_all_word;
    std::string all_word;  // private copy of the master's all-word
    array_t *words;        // the command split at single blanks
    array_t *patterns;     // the pattern split at single blanks
    array_t *inventory;    // the list built from a source object, or null
};

// The record of the innermost running parse; null when none runs.
extern parse_globals_t *globals;

// Word i of the command (0 <= i < number of words).
inline const char *parse_word(int i) { return globals->words->item[i].u.const_string; }
inline int parse_word_count() { return globals->words->size; }

// Charges the evaluation budget for n word comparisons; "Too long
// evaluation. Execution aborted.\n" when it runs out.
void parse_steps(int n);

// True when the words of a list entry (split at single blanks) equal as
// many consecutive command words from word `first` on.
bool split_words_equal(std::string_view entry, int first);
// Number of words of an entry (its blanks plus one).
int entry_word_count(std::string_view entry);

// The element matchers. Each starts at word *cw (which the caller has
// checked is a word), advances *cw past the words it used and returns true
// on success; on failure *cw is unchanged. A matcher that produces a value
// leaves it in *ret, owned by the caller; otherwise *ret stays T_INVALID.
// They may call LPC (the word-list applies): anything may be destructed
// or changed meanwhile.
// %d: a number word; *value is the number (ordinals negative).
bool number_parse(int *cw, int32_t *value);
// %i: an optional count and the objects of the list that the words name.
bool item_parse(int *cw, svalue_t *ret);
// %l: as %i over the living objects of the list, else a living by name.
bool living_parse(int *cw, svalue_t *ret);
// %o: the first object of the list that the words name.
bool single_parse(int *cw, svalue_t *ret);

// The plural of one word, or the word itself when no rule applies.
std::string parse_one_plural(std::string_view word);
// The plural of a list entry: a new malloced string (count 1).
char *parse_to_plural(const char *id);
