// Test fixture for the lexer: a scratch mudlib directory as the working
// directory, a recorder for errors, warnings and file runs, and a token
// dump that renders each token as a short text ("N10", "I:foo", "..").
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bytecode/instrs.h"
#include "bytecode/program.h"
#include "compiler/ident.h"
#include "compiler/lex.h"
#include "compiler/scratchpad.h"
#include "core/process.h"
#include "core/rc.h"
#include "driver/driver_state.h"
#include "interpreter/interpret.h"
#include "values/stralloc.h"

// One report as the recorders below saw it. File and line are read from the lexer's globals at the
// moment of the call, so they show where the lexer stood, not a position passed along with the
// message.
struct lex_report_t {
    std::string file;
    int line;
    std::string message;
};

// A stretch of consecutive lines charged to one file id. A file with an include in its middle
// yields more than one run, because the included lines come between them.
struct file_run_t {
    int lines;
    int file_id;
};

// The recorders are free functions without access to a fixture object, so results go to these
// globals. SetUp() empties them, but dump() does not: a test that lexes twice sees the reports of
// both runs unless it clears the list in between.
inline std::vector<lex_report_t> lex_errors;
inline std::vector<lex_report_t> lex_warnings;
inline std::vector<file_run_t> lex_file_runs;
inline std::vector<std::string> lex_include_names;
inline std::vector<std::string> lex_valid_include_paths;
// Compared with the whole path given to check_include(), so a test must set the normalised form,
// such as "/secret.h".
inline std::string lex_refused_include;

constexpr int MAIN_FILE_ID = 1;

// A null current_file is recorded as an empty name, since a std::string cannot be built from a
// null pointer.
inline void record_error(const char *m) { lex_errors.push_back({current_file ? current_file : "", current_line, m}); }
inline void record_warning(const char *m) {
    lex_warnings.push_back({current_file ? current_file : "", current_line, m});
}
// Ids follow the order of inclusion: the first include gets 2, the next 3. A header included twice
// gets two ids.
inline int record_include(const char *name) {
    lex_include_names.push_back(name);
    return MAIN_FILE_ID + static_cast<int>(lex_include_names.size());
}
inline void record_run(int lines, int id) { lex_file_runs.push_back({lines, id}); }
// Nonzero grants the include. The path is recorded before the decision, so refused paths are
// listed as well.
inline int check_include(const char *path) {
    lex_valid_include_paths.push_back(path);
    return lex_refused_include != path;
}

// Text of one token as the dump shows it.
inline std::string token_text(int t) {
    // yylval holds the value of the latest token only, so the text must be made before the next
    // yylex().
    switch (t) {
    case L_NUMBER: return "N" + std::to_string(yylval.number);
    case L_REAL: {
        char buf[64];
        // %g keeps six significant digits, so reals that differ only beyond them look alike in a
        // dump.
        snprintf(buf, sizeof buf, "R%g", yylval.real);
        return buf;
    }
    case L_STRING: return "S\"" + std::string(yylval.string) + "\"";
    case L_IDENTIFIER: return "I:" + std::string(yylval.string);
    case L_DEFINED_NAME: return "D:" + std::string(yylval.ihe->name);
    case L_BASIC_TYPE: return "T" + std::to_string(yylval.number);
    case L_TYPE_MODIFIER: return "M" + std::to_string(yylval.number);
    case L_ASSIGN: return std::string("=[") + query_instr_name(yylval.number) + "]";
    case L_ORDER:
    // These two characters carry an instruction in yylval as L_ORDER does, so they must be caught
    // here, ahead of the single-character rule at the end.
    case '<':
    case '>': return std::string("cmp[") + query_instr_name(yylval.number) + "]";
    case L_EQ: return "==";
    case L_NE: return "!=";
    case L_INC: return "++";
    case L_DEC: return "--";
    case L_LAND: return "&&";
    case L_LOR: return "||";
    case L_NOT: return "!";
    case L_LSH: return "<<";
    case L_RSH: return ">>";
    case L_RANGE: return "..";
    case L_DOT_DOT_DOT: return "...";
    case L_ARROW: return "->";
    case L_COLON_COLON: return "::";
    case L_ARRAY_OPEN: return "({";
    case L_MAPPING_OPEN: return "([";
    case L_FUNCTION_OPEN: return "(:";
    // The value packs two fields, the kind in the low FP_OPEN_KIND_BITS bits and a number above
    // them. (5 << FP_OPEN_KIND_BITS) | 2 is shown as "(:5/2".
    case L_NAMED_FUNCTION_OPEN:
        return "(:" + std::to_string(yylval.number >> FP_OPEN_KIND_BITS) + "/" +
               std::to_string(yylval.number & ((1 << FP_OPEN_KIND_BITS) - 1));
    case L_PARAMETER: return "$" + std::to_string(yylval.number);
    case L_IF: return "if";
    case L_ELSE: return "else";
    case L_RETURN: return "return";
    case L_CLASS: return "class";
    default: break;
    }
    if (t > 0 && t < 128) return std::string(1, static_cast<char>(t));
    // A token without a case is shown by its number, so it still stands out in a failed
    // comparison.
    return "?" + std::to_string(t);
}

// One row of a case table: source, expected tokens, expected errors (each
// followed by ";").
struct lex_case_t {
    const char *source;
    const char *tokens;
    const char *errors;
};

class LexTest : public ::testing::Test {
protected:
    // The working directory belongs to the whole process, so it has to be put back for later
    // tests.
    std::string old_cwd;
    std::string root;  // the scratch directory; the mudlib is root/lib
    char *saved_global_include = nullptr;

    void SetUp() override {
        reset_driver_state();
        init_identifiers();
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        // mkdtemp() writes the final name over the X's, which needs a writable array.
        char tmpl[] = "/tmp/orvex_lex_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // The mudlib sits one level below the scratch root, so a test can place files outside the
        // mudlib that TearDown() still removes.
        ASSERT_EQ(mkdir((root + "/lib").c_str(), 0700), 0);
        ASSERT_EQ(chdir((root + "/lib").c_str()), 0);
        lex_errors.clear();
        lex_warnings.clear();
        lex_file_runs.clear();
        lex_include_names.clear();
        lex_valid_include_paths.clear();
        lex_refused_include.clear();
        lex_client = {record_error, record_warning, record_include, record_run, check_include};
        // A configured global include would add its own tokens to every dump. The pointer is kept
        // and put back by TearDown().
        saved_global_include = config_str[GLOBAL_INCLUDE_FILE];
        config_str[GLOBAL_INCLUDE_FILE] = nullptr;
    }

    void TearDown() override {
        reset_driver_state();
        config_str[GLOBAL_INCLUDE_FILE] = saved_global_include;
        free_unused_identifiers();
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // Writes a file of the mudlib (relative path), creating directories.
    static void write_file(const std::string &path, const std::string &text) {
        // Makes every leading directory in turn: "std/sub/deep.h" creates "std", then "std/sub".
        // The result is ignored because a directory may already exist.
        for (size_t i = path.find('/'); i != std::string::npos; i = path.find('/', i + 1))
            mkdir(path.substr(0, i).c_str(), 0700);
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before begin() opens it.
        std::ofstream(path, std::ios::binary) << text;
    }

    // Starts lexing mudlib file `path` with `text`; finish() ends it.
    void begin(const std::string &path, const std::string &text) {
        write_file(path, text);
        current_file = make_shared_string(path.c_str());
        current_file_id = MAIN_FILE_ID;
        int fd = open(path.c_str(), O_RDONLY);
        // A failed ASSERT leaves only begin(); the calling test goes on.
        ASSERT_GE(fd, 0);
        start_new_file(fd);
        close(fd);
    }

    void finish() {
        // This must come first: lexing may stop inside an include, when current_file names the
        // included file, while the string released next is the one begin() made.
        end_new_file();
        free_string(current_file);
        current_file = nullptr;
        scratch_destroy();
    }

    // Lexes `path` holding `text` to its end and returns the tokens joined
    // by blanks.
    std::string dump(const std::string &text, const std::string &path = "test.c") {
        begin(path, text);
        std::string out = next_tokens(-1);
        finish();
        return out;
    }

    // Up to n tokens (all with n < 0) of the file being lexed.
    static std::string next_tokens(int n) {
        std::string out;
        for (int i = 0; n < 0 || i < n; i++) {
            int t = yylex();
            if (t == LEX_EOF) break;
            if (!out.empty()) out += ' ';
            out += token_text(t);
        }
        return out;
    }

    template <size_t N> void check_cases(const lex_case_t (&cases)[N]) {
        for (const lex_case_t &c : cases) {
            // Cleared for each row, so the errors compared belong to that row alone. Warnings are
            // neither cleared nor compared.
            lex_errors.clear();
            EXPECT_EQ(dump(c.source), c.tokens) << c.source;
            EXPECT_EQ(error_text(), c.errors) << c.source;
        }
    }

    static std::string error_text() {
        std::string out;
        for (const lex_report_t &r : lex_errors) out += r.message + ";";
        return out;
    }
};
