// Configuration file reading: key matching, line limits, missing lines,
// ports and the get_config numbering.
#include <gtest/gtest.h>

#include <cstring>


#include "../driver_process.h"
#include "core/pragma.h"
#include "core/rc.h"
#include "values/config_value.h"
#include "values/svalue.h"

namespace {

// Replaces the line that starts with `key` (or appends when absent).
std::string with_line(std::string cfg, const std::string &key, const std::string &line) {
    // Searching for the key behind a newline finds it at the start of a line only, not in the
    // middle of another key or value.
    size_t pos = cfg.find("\n" + key);
    // The first line has no newline before it and needs its own test; "name" in minimal_config()
    // is such a key. For other lines pos is moved past the newline that was found.
    if (cfg.compare(0, key.size(), key) == 0) pos = 0;
    else if (pos != std::string::npos) pos++;
    // With an absent key and an empty `line` the text comes back unchanged.
    if (pos == std::string::npos) return cfg + line + (line.empty() ? "" : "\n");
    // The line being replaced must end in a newline, because the rest of the text is taken from
    // end + 1.
    size_t end = cfg.find('\n', pos);
    // An empty `line` removes the old line together with its newline, which is how the tests make
    // a mandatory line go missing.
    return cfg.substr(0, pos) + line + (line.empty() ? "" : "\n") + cfg.substr(end + 1);
}

struct config_case_t {
    const char *name;
    std::string config;
    std::string stderr_tail;  // what follows the "using config file" line
};

// Each run gets its own directory. lib/log must exist because minimal_config() names lib as the
// mudlib and /log inside it as the log directory. The directory goes away on return, when the
// output has already been copied into the result.
driver_run_t run_with_config(const std::string &cfg) {
    scratch_dir_t dir;
    dir.write("test.cfg", cfg);
    dir.mkdir("lib/log");
    return run_driver({"test.cfg"}, dir.path);
}

const std::string using_line = "using config file: test.cfg\n";

// Each case runs the driver as a child process, since a fatal configuration error ends the process
// with status 255. The table changes one thing at a time in a configuration that is otherwise
// complete, so the message can only come from that change.
TEST(ConfigFile, FatalErrorsStopWithTheirMessage) {
    std::string base = minimal_config();
    std::string line121 = "# " + std::string(118, 'x');  // 120 characters + newline
    // "name : " is 7 characters, so 113 more make 120 plus the newline. That is one character more
    // than the longest line accepted in KeyMatchingRules.
    std::string code121 = "name : " + std::string(113, 'n');
    const config_case_t cases[] = {
        {"missing mandatory", with_line(base, "name", ""), "*Error in config file.  Missing line:\n\tname \n"},
        {"capitalised key", with_line(base, "maximum array size", "Maximum array size : 5000"),
         "*Error in config file.  Missing line:\n\tmaximum array size \n"},
        {"key with colon and nothing after", with_line(base, "name", "name :") + "x : y\n",
         "*Error in config file.  Missing line:\n\tname \n"},
        {"colon then value on next line", with_line(base, "name", "name :\nTest"),
         "*Error in config file.  Missing line:\n\tname \n"},
        {"non-numeric integer", with_line(base, "time to reset", "time to reset : soon"),
         "*Error in config file.  Missing line:\n\ttime to reset \n"},
        {"comment line too long", line121 + "\n" + base, "*Error in config file: line too long:\n" + line121 + "\n...\n"},
        {"value line too long", with_line(base, "name", code121),
         "*Error in config file: line too long:\n" + code121 + "\n...\n"},
        {"port without number", base + "external_port_2 : telnet\n", "Syntax error in port specification\n"},
        {"port kind capitalised", base + "external_port_2 : Telnet 4001\n", "Unknown kind of external port: Telnet\n"},
        {"signature key too short", base + "file signature key : 0011 22334455 66778899\n",
         "Syntax error in file signature key\n"},
        {"signature key not hexadecimal",
         base + "file signature key : 00112233445566778899aabbccddeegg 01234567 89abcdef\n",
         "Syntax error in file signature key\n"},
        {"signature key with a trailing word",
         base + "file signature key : 00112233445566778899aabbccddeeff 01234567 89abcdef x\n",
         "Syntax error in file signature key\n"},
        {"misspelt default pragma", base + "default pragmas : warnings strict_type\n",
         "*Error in config file: unknown pragma 'strict_type' in 'default pragmas'; the line lists the pragmas that "
         "are on, from: warnings strict_types save_types save_binary optimize show_error_context\n"},
        {"default pragma in its no_ form", base + "default pragmas : no_strict_types\n",
         "*Error in config file: unknown pragma 'no_strict_types' in 'default pragmas'; the line lists the pragmas "
         "that are on, from: warnings strict_types save_types save_binary optimize show_error_context\n"},
    };
    for (const config_case_t &c : cases) {
        driver_run_t r = run_with_config(c.config);
        EXPECT_EQ(r.status, 255) << c.name;
        // The whole of stderr is compared, which also proves that nothing follows the first fatal
        // message.
        EXPECT_EQ(r.err, using_line + c.stderr_tail) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST(ConfigFile, MissingFileAndDebugLogWarning) {
    scratch_dir_t dir;
    driver_run_t r = run_driver({"nosuch.cfg"}, dir.path);
    EXPECT_EQ(r.status, 255);
    // The "using config file" line is absent here: it does not appear when the file cannot be
    // opened.
    EXPECT_EQ(r.err, "*Error: couldn't find or open config file: 'nosuch.cfg'\n");

    r = run_with_config(with_line(minimal_config(), "debug log file", ""));
    // A missing debug log line is only a warning, so the driver goes on and may write more. rfind
    // with position 0 therefore tests just the beginning of stderr.
    EXPECT_EQ(r.err.rfind(using_line + "*Warning: Missing line in config file:\n\tdebug log file \n", 0), 0u) << r.err;
}

// Reads `cfg` in this process (it must be valid) so the tables can be inspected.
void load_config(const std::string &cfg) {
    // The file is needed only while set_defaults reads it and is removed on return. The values
    // land in tables shared by the whole process, so each check has to come before the next load.
    scratch_dir_t dir;
    dir.write("in.cfg", cfg);
    set_defaults((dir.path + "/in.cfg").c_str());
}

TEST(ConfigFile, KeyMatchingRules) {
    std::string base = minimal_config();
    const struct {
        const char *line;
        int expect;
    } cases[] = {
        {"maximum array size:5000", 5000},
        {"maximum  array  size : 5000", 5000},
        {"maximum array size\t:\t 4000 trailing", 4000},
    };
    // The cases show that blanks around the colon are optional, that several blanks between key
    // words count as one, and that a number ends at the blank after it: "4000 trailing" gives
    // 4000.
    for (const auto &c : cases) {
        load_config(with_line(base, "maximum array size", c.line));
        EXPECT_EQ(config_int[MAX_ARRAY_SIZE], c.expect) << c.line;
    }

    // The base text already says 900, so the appended line is the second one for this key and has
    // no effect.
    load_config(base + "time to reset : 1\n");
    EXPECT_EQ(config_int[TIME_TO_RESET], 900) << "first line wins";

    // 7 characters of key and 112 of value make 119, and 120 with the newline: the longest line
    // that is still accepted.
    std::string line120 = "name : " + std::string(112, 'n');  // 119 characters + newline
    load_config(with_line(base, "name", line120));
    EXPECT_EQ(std::string(config_str[MUD_NAME_IDX]), std::string(112, 'n'));

    // Blanks between the colon and the value are skipped, but those at the end of the line stay
    // part of the value.
    load_config(with_line(base, "name", "name :  Trailing  "));
    EXPECT_STREQ(config_str[MUD_NAME_IDX], "Trailing  ");

    // The indented line takes the place of the only name line, which leaves the appended one as
    // the single line that can match.
    load_config(with_line(base, "name", " name : Indented") + "name : Real\n");
    EXPECT_STREQ(config_str[MUD_NAME_IDX], "Real") << "a line starting with a blank never matches";

    // Neither key is in the base text. The string becomes "" and not a null pointer, and the
    // integer becomes 0.
    load_config(base);
    EXPECT_STREQ(config_str[ADDR_SERVER_IP], "") << "missing optional strings are empty";
    EXPECT_EQ(config_int[RESERVED_SIZE], 0);
}

TEST(ConfigFile, GlobalIncludeQuoting) {
    const struct {
        const char *value;
        const char *stored;
    } cases[] = {
        {"global include file : globals.h", "\"globals.h\""},
        {"global include file : <globals.h>", "<globals.h>"},
        {"global include file : \"g.h\"", "\"g.h\""},
        {"", ""},
    };
    // A bare name is stored with double quotes added, while a name already in quotes or angle
    // brackets is stored as written. The last case appends only an empty line and leaves the
    // setting empty.
    for (const auto &c : cases) {
        load_config(minimal_config() + c.value + "\n");
        EXPECT_STREQ(config_str[GLOBAL_INCLUDE_FILE], c.stored) << c.value;
    }
}

TEST(ConfigFile, ExternalPorts) {
    // external_port_N fills external_port[N - 1]. Leaving out number 2 shows that a gap stays
    // PORT_NONE and does not shift the later ports down.
    load_config(minimal_config() + "external_port_1 : binary 5000\nexternal_port_3 : ascii 5002\n");
    EXPECT_EQ(external_port[0].kind, PORT_BINARY);
    EXPECT_EQ(external_port[0].port, 5000);
    EXPECT_EQ(external_port[1].kind, PORT_NONE);
    EXPECT_EQ(external_port[2].kind, PORT_ASCII);
    EXPECT_EQ(external_port[2].port, 5002);
    EXPECT_EQ(external_port[2].fd, -1);

    // Only slot 0 is taken over by "port number"; external_port_2 is still read as usual.
    load_config(minimal_config() + "port number : 4000\nexternal_port_1 : binary 5000\nexternal_port_2 : binary 5001\n");
    EXPECT_EQ(external_port[0].kind, PORT_TELNET) << "port number makes port 1 telnet and external_port_1 is ignored";
    EXPECT_EQ(external_port[0].port, 4000);
    EXPECT_EQ(config_int[PORT_NUMBER], 4000);
    EXPECT_EQ(external_port[1].kind, PORT_BINARY);
    EXPECT_EQ(external_port[1].port, 5001);
}

TEST(ConfigFile, FileSignatureKey) {
    // Loading without a key line first gives the built-in key, kept here for the comparison at the
    // end.
    load_config(minimal_config());
    file_sign_key_t built_in = file_sign_key;
    // The digits may be upper or lower case, and more than one blank may separate the groups. The
    // 32 digits of the first group become 16 bytes in the order written; each group of 8 is read
    // as one number, so 01234567 becomes 0x01234567.
    load_config(minimal_config() + "file signature key : 00112233445566778899AAbbccddeeff 01234567  89abcdef\n");
    const uint8_t start[FILE_SIGN_LENGTH] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                             0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(memcmp(file_sign_key.start, start, sizeof start), 0);
    EXPECT_EQ(file_sign_key.state_xor, 0x01234567u);
    EXPECT_EQ(file_sign_key.state_add, 0x89abcdefu);
    // The key from the previous load is still in the global, so this load has to put the built-in
    // one back itself.
    load_config(minimal_config());
    EXPECT_EQ(memcmp(&file_sign_key, &built_in, sizeof built_in), 0) << "without the line the built-in key is back";
}

TEST(ConfigFile, DefaultPragmas) {
    const struct {
        const char *line;
        int pragmas;
    } cases[] = {
        {"", BUILTIN_DEFAULT_PRAGMAS},
        {"default pragmas : warnings", PRAGMA_WARNINGS},
        {"default pragmas:strict_types\twarnings  save_types ", PRAGMA_STRICT_TYPES | PRAGMA_WARNINGS | PRAGMA_SAVE_TYPES},
        {"default pragmas : show_error_context save_binary", PRAGMA_ERROR_CONTEXT | PRAGMA_SAVE_BINARY},
        {"default pragmas : optimize", 0},
        {"default pragmas :", BUILTIN_DEFAULT_PRAGMAS},
    };
    for (const auto &c : cases) {
        load_config(minimal_config() + c.line + "\n");
        EXPECT_EQ(default_pragmas, c.pragmas) << c.line;
    }
    load_config(minimal_config());
    EXPECT_EQ(default_pragmas, BUILTIN_DEFAULT_PRAGMAS) << "without the line the built-in set is back";
}

TEST(ConfigFile, GetConfigItemNumbering) {
    load_config(minimal_config());
    svalue_t v;
    // A return of 1 means the item exists and v has been filled in; 0 means there is no such
    // number.
    ASSERT_EQ(get_config_item(&v, BASE_CONFIG_INT + 5), 1);
    EXPECT_EQ(v.type, T_INT);
    EXPECT_EQ(v.u.number, 200);
    ASSERT_EQ(get_config_item(&v, 35), 1);
    EXPECT_EQ(v.u.number, 1024);
    ASSERT_EQ(get_config_item(&v, 16), 1);
    EXPECT_EQ(v.u.number, 600) << "16 is time to clean up";
    ASSERT_EQ(get_config_item(&v, 0), 1);
    EXPECT_EQ(v.type, T_STRING);
    EXPECT_EQ(v.subtype, STRING_CONSTANT);
    EXPECT_STREQ(v.u.string, "Test Mud");
    // 35 was accepted above, so 36 and -1 test the numbers just outside both ends of the range.
    EXPECT_EQ(get_config_item(&v, 36), 0);
    EXPECT_EQ(get_config_item(&v, -1), 0);
}

}  // namespace
