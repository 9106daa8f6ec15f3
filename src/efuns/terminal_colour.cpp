// terminal_colour: the text is cut at "%^" markers into pieces; pieces that
// are keys of the token mapping with string values become code pieces (the
// value, taking no column), and with a width the text is word-wrapped with
// an indent after every line break. The result is cut at the maximum string
// length, and no more than about that is ever built.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "bytecode/instrs.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/mapping.h"
#include "values/stralloc.h"

namespace {

constexpr char MARKER[] = "%^";
constexpr size_t MARKER_LEN = sizeof MARKER - 1;
// Smallest width that wraps; widths below it (other than 0) become it.
constexpr int MIN_WIDTH = 2;

struct piece_t {
    const char *text;
    size_t len;
    bool code;
};

// The piece with its token substituted when it names a string value.
piece_t substitute(mapping_t *tokens, const char *text, size_t len) {
    std::string key(text, len);
    const svalue_t *v = find_string_in_mapping(tokens, key.c_str());
    if (v->type == T_STRING) return {v->u.const_string, svalue_strlen(v), true};
    return {text, len, false};
}

// True when every piece after `index` is a code piece.
bool only_codes_after(const std::vector<piece_t> &pieces, size_t index) {
    for (size_t i = index + 1; i < pieces.size(); i++)
        if (!pieces[i].code) return false;
    return true;
}

// The pieces written one after the other, wrapped at `width` columns with
// `indent` blanks after each break. The line being built is kept apart so
// that a break moves only its own characters. Stops once the result is
// longer than `limit`.
std::string wrap_pieces(const std::vector<piece_t> &pieces, int width, int indent, size_t limit) {
    std::string out, line;
    const std::string blanks(size_t(indent > 0 ? indent : 0), ' ');
    int col = 0;
    int blank_col = 0;     // column of the last blank on this line, 0 for none
    size_t blank_pos = 0;  // its position in line
    for (size_t p = 0; p < pieces.size() && out.size() + line.size() <= limit; p++) {
        const piece_t &piece = pieces[p];
        if (piece.code) {
            line.append(piece.text, piece.len);
            continue;
        }
        for (size_t i = 0; i < piece.len && out.size() + line.size() <= limit; i++) {
            char c = piece.text[i];
            line += c;
            if (c == '\n') {
                out += line;
                line.clear();
                col = 0;
                blank_col = 0;
                if (i + 1 == piece.len && only_codes_after(pieces, p)) continue;
                line = blanks;
                col = int(blanks.size());
                continue;
            }
            col++;
            if (c == ' ') {
                blank_col = col;
                blank_pos = line.size() - 1;
            }
            if (col <= width) continue;
            size_t moved = blank_col ? blank_pos + 1 : line.size() - 1;
            out.append(line, 0, blank_col ? blank_pos : moved);
            out += '\n';
            line = blanks + line.substr(moved);
            col = blank_col ? col - blank_col : 1;
            blank_col = 0;
            col += int(blanks.size());
        }
    }
    return out + line;
}

}  // namespace

void f_terminal_colour() {
    int num_arg = st_num_arg;
    svalue_t *arg = sp - num_arg + 1;
    // A four-argument call comes as efunv, which checks only the required
    // arguments.
    for (int i = 2; i < num_arg; i++)
        if (arg[i].type != T_INT) bad_argument(&arg[i], T_INT, i + 1, F_TERMINAL_COLOUR);
    int width = num_arg > 2 ? arg[2].u.number : 0;
    int indent = num_arg > 3 ? arg[3].u.number : 0;
    if (width != 0 && width < MIN_WIDTH) width = MIN_WIDTH;
    if (width && (indent < 0 || indent >= width - 1)) indent = width - 2;
    // A line holds at most the limit and one more character before the
    // result is cut, so wider lines and longer indents than that give the
    // same result: bounding them keeps the indent's blanks within the limit.
    int line_max = max_string_length < INT_MAX ? max_string_length + 1 : INT_MAX;
    if (width > line_max) width = line_max;
    if (indent > line_max) indent = line_max;
    const char *text = arg[0].u.const_string;
    size_t len = svalue_strlen(&arg[0]);
    mapping_t *tokens = arg[1].u.map;
    bool has_marker = strstr(text, MARKER) != nullptr;
    if (!has_marker && !width) {
        pop_n_elems(num_arg - 1);
        return;
    }
    std::vector<piece_t> pieces;
    if (!has_marker) {
        pieces.push_back(substitute(tokens, text, len));
    } else {
        for (size_t start = 0; start <= len;) {
            const char *hit = strstr(text + start, MARKER);
            size_t end = hit ? size_t(hit - text) : len;
            if (end > start) pieces.push_back(substitute(tokens, text + start, end - start));
            start = end + MARKER_LEN;
        }
    }
    size_t limit = size_t(max_string_length);
    std::string out;
    if (!width) {
        for (const piece_t &p : pieces) {
            if (out.size() > limit) break;
            out.append(p.text, p.len);
        }
    } else {
        out = wrap_pieces(pieces, width, indent, limit);
    }
    char *result = int_string_copy_n(out.data(), out.size() < limit ? out.size() : limit);
    pop_n_elems(num_arg);
    push_malloced_string(result);
}
