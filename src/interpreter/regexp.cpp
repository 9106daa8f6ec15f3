// The regular-expression engine. A pattern is read into 16-bit symbols (so
// that an escaped character never acts as an operator), measured in a first
// pass and emitted as nodes in a second; the matcher walks the nodes and
// keeps choice points and group undo records on its own bounded stack.
#include "interpreter/regexp.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/xalloc.h"
#include "interpreter/interpret.h"
#include "values/object.h"

int regexp_user;
const char *regexp_error;
void (*regexp_tell_user)(object_t *user, const char *text);

namespace {

constexpr unsigned char REGEXP_MAGIC = 156;
// Programs of this many bytes or more are refused: node links are 16 bits.
constexpr size_t REGEXP_PROGRAM_MAX = 32767;

// Node opcodes; group n opens with OP_OPEN + n and closes with OP_CLOSE + n.
enum : unsigned char {
    OP_END = 0,
    OP_BOL = 1,
    OP_EOL = 2,
    OP_ANY = 3,
    OP_ANYOF = 4,
    OP_ANYBUT = 5,
    OP_BRANCH = 6,
    OP_BACK = 7,
    OP_EXACTLY = 8,
    OP_NOTHING = 9,
    OP_STAR = 10,
    OP_PLUS = 11,
    OP_WORDSTART = 12,
    OP_WORDEND = 13,
    OP_OPEN = 20,
    OP_CLOSE = 30,
};
// Opcode byte and the two link bytes (high byte first) before an operand.
constexpr size_t NODE_HEADER = 3;

// ---- Symbols ----

// A pattern symbol: a literal byte (1..255), an operator (SYM_OPERATOR plus
// its character) or SYM_END.
using symbol_t = uint16_t;
constexpr symbol_t SYM_END = 0;
constexpr symbol_t SYM_OPERATOR = 0x100;
constexpr symbol_t operator_symbol(char c) { return symbol_t(SYM_OPERATOR | static_cast<unsigned char>(c)); }
constexpr symbol_t S_BOL = operator_symbol('^');
constexpr symbol_t S_EOL = operator_symbol('$');
constexpr symbol_t S_ANY = operator_symbol('.');
constexpr symbol_t S_CLASS = operator_symbol('[');
constexpr symbol_t S_CLASS_END = operator_symbol(']');
constexpr symbol_t S_OR = operator_symbol('|');
constexpr symbol_t S_LPAREN = operator_symbol('(');
constexpr symbol_t S_RPAREN = operator_symbol(')');
constexpr symbol_t S_STAR = operator_symbol('*');
constexpr symbol_t S_PLUS = operator_symbol('+');
constexpr symbol_t S_QUESTION = operator_symbol('?');
constexpr symbol_t S_WORDSTART = operator_symbol('<');
constexpr symbol_t S_WORDEND = operator_symbol('>');

inline bool is_multi(symbol_t s) { return s == S_STAR || s == S_PLUS || s == S_QUESTION; }
inline bool is_literal(symbol_t s) { return s != SYM_END && s < SYM_OPERATOR; }
inline char symbol_char(symbol_t s) { return static_cast<char>(s & 0xFF); }

// Reads pattern into symbols ending in SYM_END. Returns null, or the error
// message.
const char *read_symbols(const char *pattern, int parens_escaped, std::vector<symbol_t> &out) {
    for (const char *p = pattern; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        switch (c) {
        case '$':
        case '*':
        case '+':
        case '.':
        case '?':
        case '[':
        case ']':
        case '^':
        case '|':
            out.push_back(operator_symbol(char(c)));
            continue;
        case '(':
        case ')':
            out.push_back(parens_escaped ? symbol_t(c) : operator_symbol(char(c)));
            continue;
        case '\\':
            break;
        default:
            out.push_back(symbol_t(c));
            continue;
        }
        c = static_cast<unsigned char>(*++p);
        switch (c) {
        case '\0':
            return "Regular expression cannot end with '\\'.  Use \"\\\\\".\n";
        case '<':
            out.push_back(S_WORDSTART);
            break;
        case '>':
            out.push_back(S_WORDEND);
            break;
        case 'b':
            out.push_back('\b');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        case '{':
        case '}':
            return "sorry, unimplemented operator\n";
        case '(':
        case ')':
            out.push_back(parens_escaped ? operator_symbol(char(c)) : symbol_t(c));
            break;
        default:
            out.push_back(symbol_t(c));
            break;
        }
    }
    out.push_back(SYM_END);
    return nullptr;
}

// ---- Compilation ----

// Flags of a parsed item.
constexpr int WORST = 0;     // none of the below
constexpr int HASWIDTH = 1;  // never matches the empty string
constexpr int SIMPLE = 2;    // one character: fit for a star or plus node
constexpr int SPSTART = 4;   // starts with a star or optional piece

// One compiler pass. Nodes are named by their offset in the program; 0 (the
// magic byte) is never a node and means "none" or failure.
struct compiler_t {
    const symbol_t *parse;
    int npar;
    unsigned char *code;  // null while measuring
    size_t size;          // bytes counted or written
    const char *error;
};

size_t fail(compiler_t &c, const char *message) {
    c.error = message;
    return 0;
}

void emit_byte(compiler_t &c, unsigned char b) {
    if (c.code) c.code[c.size] = b;
    c.size++;
}

size_t emit_node(compiler_t &c, int op) {
    size_t at = c.size;
    emit_byte(c, static_cast<unsigned char>(op));
    emit_byte(c, 0);
    emit_byte(c, 0);
    return at;
}

// Inserts a node with no link in front of the code from `at` on.
void insert_node(compiler_t &c, int op, size_t at) {
    if (c.code) {
        memmove(c.code + at + NODE_HEADER, c.code + at, c.size - at);
        c.code[at] = static_cast<unsigned char>(op);
        c.code[at + 1] = c.code[at + 2] = 0;
    }
    c.size += NODE_HEADER;
}

// The node that p's link leads to, or null. A back node links backwards.
const unsigned char *node_next(const unsigned char *p) {
    size_t offset = size_t(p[1]) << 8 | p[2];
    if (!offset) return nullptr;
    return *p == OP_BACK ? p - offset : p + offset;
}

// node_next by offsets; 0 for none.
size_t link_target(const unsigned char *code, size_t p) {
    const unsigned char *next = node_next(code + p);
    return next ? size_t(next - code) : 0;
}

// Links the last node of the chain starting at p to val.
void set_tail(compiler_t &c, size_t p, size_t val) {
    if (!c.code) return;
    size_t scan = p;
    for (size_t t; (t = link_target(c.code, scan));) scan = t;
    size_t offset = c.code[scan] == OP_BACK ? scan - val : val - scan;
    c.code[scan + 1] = static_cast<unsigned char>(offset >> 8);
    c.code[scan + 2] = static_cast<unsigned char>(offset);
}

// set_tail on the operand of a branch node; nothing for other nodes.
void set_operand_tail(compiler_t &c, size_t p, size_t val) {
    if (!c.code || c.code[p] != OP_BRANCH) return;
    set_tail(c, p + NODE_HEADER, val);
}

size_t parse_alternatives(compiler_t &c, bool paren, int *flagp);

// "[" ... "]": an any-of or any-but node whose operand lists the members.
size_t parse_class(compiler_t &c, int *flagp) {
    size_t ret;
    if (*c.parse == S_BOL) {
        ret = emit_node(c, OP_ANYBUT);
        c.parse++;
    } else {
        ret = emit_node(c, OP_ANYOF);
    }
    if (*c.parse == S_CLASS_END || symbol_char(*c.parse) == '-') emit_byte(c, static_cast<unsigned char>(*c.parse++));
    while (*c.parse != SYM_END && *c.parse != S_CLASS_END) {
        if (symbol_char(*c.parse) != '-') {
            emit_byte(c, static_cast<unsigned char>(*c.parse++));
            continue;
        }
        c.parse++;
        if (*c.parse == S_CLASS_END || *c.parse == SYM_END) {
            emit_byte(c, '-');
            continue;
        }
        // The start of the range is already a member.
        int from = static_cast<unsigned char>(c.parse[-2]) + 1;
        int to = static_cast<unsigned char>(*c.parse);
        if (from > to + 1) return fail(c, "invalid [] range\n");
        for (; from <= to; from++) emit_byte(c, static_cast<unsigned char>(from));
        c.parse++;
    }
    emit_byte(c, 0);
    if (*c.parse != S_CLASS_END) return fail(c, "unmatched []\n");
    c.parse++;
    *flagp |= HASWIDTH | SIMPLE;
    return ret;
}

// One atom: an anchor, ".", a class, a group, a word operator or a run of
// literal characters (one short when a quantifier follows a longer run, so
// that the quantifier takes the last character alone).
size_t parse_atom(compiler_t &c, int *flagp) {
    *flagp = WORST;
    symbol_t s = *c.parse;
    switch (s) {
    case S_BOL:
        c.parse++;
        return emit_node(c, OP_BOL);
    case S_EOL:
        c.parse++;
        return emit_node(c, OP_EOL);
    case S_WORDSTART:
        c.parse++;
        return emit_node(c, OP_WORDSTART);
    case S_WORDEND:
        c.parse++;
        return emit_node(c, OP_WORDEND);
    case S_ANY:
        c.parse++;
        *flagp |= HASWIDTH | SIMPLE;
        return emit_node(c, OP_ANY);
    case S_CLASS:
        c.parse++;
        return parse_class(c, flagp);
    case S_LPAREN: {
        c.parse++;
        int flags;
        size_t ret = parse_alternatives(c, true, &flags);
        if (!ret) return 0;
        *flagp |= flags & (HASWIDTH | SPSTART);
        return ret;
    }
    case SYM_END:
    case S_OR:
    case S_RPAREN:
        return fail(c, "internal urp\n");
    case S_STAR:
        return fail(c, "* follows nothing\n");
    case S_PLUS:
        return fail(c, "+ follows nothing\n");
    case S_QUESTION:
        return fail(c, "? follows nothing\n");
    case S_CLASS_END:
        return fail(c, "unexpected ]\n");
    default:
        break;
    }
    size_t len = 0;
    while (is_literal(c.parse[len])) len++;
    if (len > 1 && is_multi(c.parse[len])) len--;
    *flagp |= HASWIDTH;
    if (len == 1) *flagp |= SIMPLE;
    size_t ret = emit_node(c, OP_EXACTLY);
    for (size_t i = 0; i < len; i++) emit_byte(c, static_cast<unsigned char>(c.parse[i]));
    emit_byte(c, 0);
    c.parse += len;
    return ret;
}

// An atom with an optional "*", "+" or "?". A one-character item becomes a
// star or plus node; other items loop through branch and back nodes.
size_t parse_piece(compiler_t &c, int *flagp) {
    int flags;
    size_t ret = parse_atom(c, &flags);
    if (!ret) return 0;
    symbol_t op = *c.parse;
    if (!is_multi(op)) {
        *flagp = flags;
        return ret;
    }
    if (!(flags & HASWIDTH) && op != S_QUESTION) return fail(c, "*+ operand could be empty\n");
    *flagp = op != S_PLUS ? (WORST | SPSTART) : (WORST | HASWIDTH);
    if (op == S_STAR && (flags & SIMPLE)) {
        insert_node(c, OP_STAR, ret);
    } else if (op == S_STAR) {
        // x* as (x loop-back | nothing)
        insert_node(c, OP_BRANCH, ret);
        set_operand_tail(c, ret, emit_node(c, OP_BACK));
        set_operand_tail(c, ret, ret);
        set_tail(c, ret, emit_node(c, OP_BRANCH));
        set_tail(c, ret, emit_node(c, OP_NOTHING));
    } else if (op == S_PLUS && (flags & SIMPLE)) {
        insert_node(c, OP_PLUS, ret);
    } else if (op == S_PLUS) {
        // x+ as x (loop-back | nothing)
        size_t next = emit_node(c, OP_BRANCH);
        set_tail(c, ret, next);
        set_tail(c, emit_node(c, OP_BACK), ret);
        set_tail(c, next, emit_node(c, OP_BRANCH));
        set_tail(c, ret, emit_node(c, OP_NOTHING));
    } else {
        // x? as (x | nothing)
        insert_node(c, OP_BRANCH, ret);
        set_tail(c, ret, emit_node(c, OP_BRANCH));
        size_t next = emit_node(c, OP_NOTHING);
        set_tail(c, ret, next);
        set_operand_tail(c, ret, next);
    }
    c.parse++;
    if (is_multi(*c.parse)) return fail(c, "nested *?+\n");
    return ret;
}

// One alternative: a branch node followed by its pieces.
size_t parse_branch(compiler_t &c, int *flagp) {
    *flagp = WORST;
    size_t ret = emit_node(c, OP_BRANCH);
    size_t chain = 0;
    while (*c.parse != SYM_END && *c.parse != S_OR && *c.parse != S_RPAREN) {
        int flags;
        size_t latest = parse_piece(c, &flags);
        if (!latest) return 0;
        *flagp |= flags & HASWIDTH;
        if (!chain) *flagp |= flags & SPSTART;
        else set_tail(c, chain, latest);
        chain = latest;
    }
    if (!chain) emit_node(c, OP_NOTHING);
    return ret;
}

// The whole pattern, or (with paren) a group after its "(": alternatives
// separated by "|", linked to a common end or close node.
size_t parse_alternatives(compiler_t &c, bool paren, int *flagp) {
    *flagp = HASWIDTH;
    size_t ret = 0;
    int parno = 0;
    if (paren) {
        if (c.npar >= NSUBEXP) return fail(c, "too many ()\n");
        parno = c.npar++;
        ret = emit_node(c, OP_OPEN + parno);
    }
    for (;;) {
        int flags;
        size_t br = parse_branch(c, &flags);
        if (!br) return 0;
        if (ret) set_tail(c, ret, br);
        else ret = br;
        if (!(flags & HASWIDTH)) *flagp &= ~HASWIDTH;
        *flagp |= flags & SPSTART;
        if (*c.parse != S_OR) break;
        c.parse++;
    }
    size_t ender = emit_node(c, paren ? OP_CLOSE + parno : OP_END);
    set_tail(c, ret, ender);
    if (c.code)
        for (size_t br = ret; br; br = link_target(c.code, br)) set_operand_tail(c, br, ender);
    if (paren) {
        if (*c.parse != S_RPAREN) return fail(c, "unmatched ()\n");
        c.parse++;
    } else if (*c.parse != SYM_END) {
        return fail(c, *c.parse == S_RPAREN ? "unmatched ()\n" : "junk on end\n");
    }
    return ret;
}

// One pass over the symbols; returns false with c.error set on failure.
bool compile_pass(compiler_t &c, const symbol_t *symbols, int *flagp) {
    c.parse = symbols;
    c.npar = 1;
    c.size = 0;
    emit_byte(c, REGEXP_MAGIC);
    return parse_alternatives(c, false, flagp) != 0;
}

inline const char *operand(const unsigned char *p) { return reinterpret_cast<const char *>(p + NODE_HEADER); }

// The first character, anchoring and required literal of a program whose
// top level is a single alternative.
void set_search_hints(regexp_t *r, int flags) {
    const unsigned char *scan = r->program + 1;
    const unsigned char *next = node_next(scan);
    if (!next || *next != OP_END) return;
    scan += NODE_HEADER;
    if (*scan == OP_EXACTLY) r->regstart = *operand(scan);
    else if (*scan == OP_BOL) r->reganch = true;
    if (!(flags & SPSTART)) return;
    // Ties go to later literals: the first character check already covers
    // the start of the pattern.
    for (; scan; scan = node_next(scan)) {
        if (*scan != OP_EXACTLY) continue;
        size_t len = strlen(operand(scan));
        if (len >= r->regmlen) {
            r->regmust = operand(scan);
            r->regmlen = len;
        }
    }
}

// ---- Matching ----

// One entry of the matcher's stack: an alternative still to try, a repeat
// that can give back characters, or the old position of a group.
enum backtrack_kind_t : uint8_t { BT_BRANCH, BT_REPEAT, BT_START, BT_END };
struct backtrack_t {
    const char *input;  // where the alternative or the repeat starts; for a group, its old position
    int32_t count;      // BT_REPEAT: repetitions taken; group entries: the group
    uint16_t node;      // program offset of the branch to try, or of the star or plus node
    backtrack_kind_t kind;
};
static_assert(sizeof(backtrack_t) == 16);

// Entries the stack may hold before a search fails as too deep (4 MiB),
// and the room that stays allocated between searches.
constexpr size_t BACKTRACK_MAX = size_t(1) << 18;
constexpr size_t BACKTRACK_KEEP = 4096;
// Matcher steps (nodes visited, characters repeated, entries taken back)
// that cost one unit of the evaluation budget: about the time of a few
// simple instructions.
constexpr int STEPS_PER_EVAL_UNIT = 4;

std::vector<backtrack_t> backtrack_stack;
// Steps left before the next unit is charged; carried between searches.
int steps_left = STEPS_PER_EVAL_UNIT;

// Gives a stack that grew beyond BACKTRACK_KEEP back when a search ends,
// however it ends.
struct backtrack_release_t {
    ~backtrack_release_t() {
        if (backtrack_stack.capacity() > BACKTRACK_KEEP) std::vector<backtrack_t>().swap(backtrack_stack);
    }
};

// Charges what the steps taken so far owe.
void charge_steps() {
    int units = 1 + -steps_left / STEPS_PER_EVAL_UNIT;
    steps_left += units * STEPS_PER_EVAL_UNIT;
    charge_eval_units(units);
}

inline void take_steps(int n) {
    steps_left -= n;
    if (steps_left <= 0) charge_steps();
}

struct matcher_t {
    regexp_t *prog;
    const char *bol;  // the start of the subject
    bool failed;      // an error was reported: the search ends
};

void match_error(matcher_t &m, const char *message) {
    regerror(message);
    m.failed = true;
}

inline uint16_t node_offset(const matcher_t &m, const unsigned char *node) {
    return static_cast<uint16_t>(node - m.prog->program);
}

bool push_entry(matcher_t &m, const backtrack_t &e) {
    if (backtrack_stack.size() >= BACKTRACK_MAX) {
        match_error(m, "regexp too deep\n");
        return false;
    }
    backtrack_stack.push_back(e);
    return true;
}

inline bool is_word(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// How often the one-character item `node` matches from s on.
int count_repeats(matcher_t &m, const unsigned char *node, const char *s) {
    const char *opnd = operand(node);
    const char *e = s;
    switch (*node) {
    case OP_ANY:
        e += strlen(s);
        break;
    case OP_EXACTLY:
        while (*e == *opnd) e++;
        break;
    case OP_ANYOF:
        while (*e && strchr(opnd, *e)) e++;
        break;
    case OP_ANYBUT:
        while (*e && !strchr(opnd, *e)) e++;
        break;
    default:
        match_error(m, "internal foulup\n");
        return 0;
    }
    return static_cast<int>(e - s);
}

// The character that must follow a repeat for the rest to have a chance,
// or 0 when any may.
inline char repeat_follower(const unsigned char *next) { return next && *next == OP_EXACTLY ? *operand(next) : 0; }

// The largest count from `no` down to `min` after which the follower can
// match, or min - 1.
inline int fit_repeat(const char *from, int no, int min, char follower) {
    while (no >= min && follower && from[no] != follower) no--;
    return no;
}

// Resumes at the newest choice: sets scan and in and returns true, or
// returns false when none is left. Group entries on the way are undone.
bool backtrack(matcher_t &m, const unsigned char *&scan, const char *&in) {
    while (!backtrack_stack.empty()) {
        take_steps(1);
        backtrack_t &e = backtrack_stack.back();
        const unsigned char *node = m.prog->program + e.node;
        switch (e.kind) {
        case BT_START:
            m.prog->startp[e.count] = e.input;
            break;
        case BT_END:
            m.prog->endp[e.count] = e.input;
            break;
        case BT_BRANCH: {
            const unsigned char *after = node_next(node);
            in = e.input;
            scan = node + NODE_HEADER;
            if (after && *after == OP_BRANCH) e.node = node_offset(m, after);
            else backtrack_stack.pop_back();
            return true;
        }
        case BT_REPEAT: {
            const unsigned char *next = node_next(node);
            int min = *node == OP_PLUS;
            int no = fit_repeat(e.input, e.count - 1, min, repeat_follower(next));
            if (no < min) break;
            e.count = no;
            in = e.input + no;
            scan = next;
            return true;
        }
        }
        backtrack_stack.pop_back();
    }
    return false;
}

// Matches the program at in; true with *end set where the match ended.
// Alternatives are tried in order and repeats give back one character at a
// time, so the first complete match in that order wins; a group keeps the
// positions of its last pass on the way to that match.
bool match_at(matcher_t &m, const char *in, const char **end) {
    backtrack_stack.clear();
    const unsigned char *scan = m.prog->program + 1;
    for (;;) {
        if (!scan) {
            match_error(m, "corrupted pointers\n");
            return false;
        }
        take_steps(1);
        const unsigned char *next = node_next(scan);
        bool ok = true;
        unsigned char op = *scan;
        switch (op) {
        case OP_END:
            *end = in;
            return true;
        case OP_BOL:
            ok = in == m.bol;
            break;
        case OP_EOL:
            ok = !*in;
            break;
        case OP_WORDSTART:
            ok = in == m.bol || (!is_word(in[-1]) && is_word(*in));
            break;
        case OP_WORDEND:
            ok = !*in || (in != m.bol && is_word(in[-1]) && !is_word(*in));
            break;
        case OP_ANY:
            ok = *in;
            if (ok) in++;
            break;
        case OP_EXACTLY: {
            const char *opnd = operand(scan);
            ok = *opnd == *in;
            if (!ok) break;
            size_t len = strlen(opnd);
            ok = len == 1 || !strncmp(opnd, in, len);
            if (ok) in += len;
            break;
        }
        case OP_ANYOF:
            ok = *in && strchr(operand(scan), *in);
            if (ok) in++;
            break;
        case OP_ANYBUT:
            ok = *in && !strchr(operand(scan), *in);
            if (ok) in++;
            break;
        case OP_NOTHING:
        case OP_BACK:
            break;
        case OP_BRANCH:
            if (next && *next == OP_BRANCH && !push_entry(m, {in, 0, node_offset(m, next), BT_BRANCH})) return false;
            next = scan + NODE_HEADER;
            break;
        case OP_STAR:
        case OP_PLUS: {
            int min = op == OP_PLUS;
            int no = count_repeats(m, scan + NODE_HEADER, in);
            if (m.failed) return false;
            take_steps(no);
            no = fit_repeat(in, no, min, repeat_follower(next));
            ok = no >= min;
            if (!ok) break;
            // With no more to give back there is nothing to come back to.
            if (no > min && !push_entry(m, {in, no, node_offset(m, scan), BT_REPEAT})) return false;
            in += no;
            break;
        }
        default:
            if (op > OP_OPEN && op < OP_OPEN + NSUBEXP) {
                int n = op - OP_OPEN;
                // Without a choice below, a failure ends the try: no undo needed.
                if (!backtrack_stack.empty() && !push_entry(m, {m.prog->startp[n], n, 0, BT_START}))
                    return false;
                m.prog->startp[n] = in;
            } else if (op > OP_CLOSE && op < OP_CLOSE + NSUBEXP) {
                int n = op - OP_CLOSE;
                if (!backtrack_stack.empty() && !push_entry(m, {m.prog->endp[n], n, 0, BT_END})) return false;
                m.prog->endp[n] = in;
            } else {
                match_error(m, "memory corruption\n");
                return false;
            }
            break;
        }
        if (ok) scan = next;
        else if (!backtrack(m, scan, in)) return false;
    }
}

// One try at s: the groups start empty, group 0 gets the whole match.
bool try_at(matcher_t &m, const char *s) {
    regexp_t *r = m.prog;
    for (int i = 0; i < NSUBEXP; i++) r->startp[i] = r->endp[i] = nullptr;
    const char *end;
    if (!match_at(m, s, &end)) return false;
    r->startp[0] = s;
    r->endp[0] = end;
    return true;
}

}  // namespace

regexp_t *regcomp(const char *pattern, int parens_escaped) {
    if (!pattern) {
        regerror("NULL argument\n");
        return nullptr;
    }
    std::vector<symbol_t> symbols;
    if (const char *message = read_symbols(pattern, parens_escaped, symbols)) {
        regerror(message);
        return nullptr;
    }
    compiler_t c{};
    int flags;
    if (!compile_pass(c, symbols.data(), &flags)) {
        regerror(c.error);
        return nullptr;
    }
    if (c.size >= REGEXP_PROGRAM_MAX) {
        regerror("regexp too big\n");
        return nullptr;
    }
    size_t size = c.size;
    regexp_t *r = static_cast<regexp_t *>(xalloc(sizeof(regexp_t) + size));
    *r = regexp_t{};
    r->size = size;
    r->program = reinterpret_cast<unsigned char *>(r + 1);
    c.code = r->program;
    if (!compile_pass(c, symbols.data(), &flags) || c.size != size) {
        free(r);
        regerror("internal urp\n");
        return nullptr;
    }
    set_search_hints(r, flags);
    return r;
}

void free_regexp(regexp_t *prog) { free(prog); }

int regexec(regexp_t *prog, const char *subject) { return regexec_from(prog, subject, subject); }

int regexec_from(regexp_t *prog, const char *text, const char *from) {
    if (!prog || !text || !from) {
        regerror("NULL parameter\n");
        return 0;
    }
    if (prog->program[0] != REGEXP_MAGIC) {
        regerror("corrupted program\n");
        return 0;
    }
    if (prog->regmust && !strstr(from, prog->regmust)) return 0;
    backtrack_release_t release;
    matcher_t m{prog, text, false};
    if (prog->reganch) return from == text && try_at(m, from);
    if (prog->regstart) {
        for (const char *s = from; (s = strchr(s, prog->regstart)); s++) {
            if (try_at(m, s)) return 1;
            if (m.failed) return 0;
        }
        return 0;
    }
    const char *s = from;
    do {
        if (try_at(m, s)) return 1;
        if (m.failed) return 0;
    } while (*s++);
    return 0;
}

char *regsub(const regexp_t *prog, const char *source, char *dest, size_t size) {
    if (!prog || !source || !dest) {
        regerror("NULL parm to regsub\n");
        return nullptr;
    }
    if (prog->program[0] != REGEXP_MAGIC) {
        regerror("damaged regexp fed to regsub\n");
        return nullptr;
    }
    if (!size) {
        regerror("line too long\n");
        return nullptr;
    }
    char *dst = dest;
    // Room left for text, the terminating NUL kept aside.
    size_t room = size - 1;
    for (const char *src = source; *src;) {
        char c = *src++;
        int no = -1;
        if (c == '&') no = 0;
        else if (c == '\\' && *src >= '0' && *src <= '9') no = *src++ - '0';
        if (no < 0) {
            if (c == '\\' && (*src == '\\' || *src == '&')) c = *src++;
            if (!room) {
                regerror("line too long\n");
                return nullptr;
            }
            *dst++ = c;
            room--;
            continue;
        }
        const char *from = prog->startp[no], *to = prog->endp[no];
        if (!from || !to) continue;
        size_t len = size_t(to - from);
        if (len > room) {
            regerror("line too long\n");
            return nullptr;
        }
        if (memchr(from, '\0', len)) {
            regerror("damaged match string\n");
            return nullptr;
        }
        memcpy(dst, from, len);
        dst += len;
        room -= len;
    }
    *dst = '\0';
    return dest;
}

void regerror(const char *message) {
    if (regexp_user == REGEXP_USER_EFUN) {
        regexp_error = message;
    } else if (regexp_user == REGEXP_USER_ED) {
        if (!regexp_tell_user || !command_giver || (command_giver->flags & O_DESTRUCTED)) return;
        std::string text = std::string("ed: regular expression error: ") + message;
        regexp_tell_user(command_giver, text.c_str());
    }
}
