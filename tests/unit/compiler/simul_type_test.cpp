// Calls of simulated efuns take the declared result type of the function
// behind them in the simul_efun object's program, as far as it means
// something in the program being compiled.
#include "compile_fixture.h"
#include "interpreter/simul_efun.h"

namespace {

// A simul_efun table built from a compiled program, in place of the one the
// simul_efun object would give, and taken down again afterwards.
struct SimulTypeTest : CompileTest {
    static constexpr int NUM_ENTRIES = 4;
    simul_entry_t table[NUM_ENTRIES] = {};
    const char *names[NUM_ENTRIES] = {"sefun_number", "sefun_list", "sefun_class", "sefun_gone"};
    simul_info_t infos[NUM_ENTRIES] = {};
    simul_entry_t *saved_simuls = nullptr;
    simul_info_t *saved_infos = nullptr;
    int saved_num = 0;
    program_t *simul_prog = nullptr;

    void SetUp() override {
        CompileTest::SetUp();
        simul_prog = compile(
            "class pt { int x; }\n"
            "int sefun_number() { return 1; }\n"
            "string *sefun_list() { return ({}); }\n"
            "class pt sefun_class() { return new(class pt); }\n",
            "simul.c");
        ASSERT_NE(simul_prog, nullptr) << joined_messages();
        for (int i = 0; i < NUM_ENTRIES; i++) {
            // The last number is no longer backed by a function.
            int d = i + 1 < NUM_ENTRIES ? find_defined_function(simul_prog, findstring(names[i])) : -1;
            table[i].func = d >= 0 ? &simul_prog->defined_functions[d] : nullptr;
            infos[i] = {const_cast<char *>(names[i]), i};
            ident_hash_elem_t *e = find_or_add_perm_ident(names[i]);
            e->value++;
            e->simul_index = static_cast<int16_t>(i);
            e->token |= ID_SIMUL_EFUN;
        }
        saved_simuls = simuls;
        saved_infos = simul_names;
        saved_num = num_simul_efun;
        simuls = table;
        simul_names = infos;
        num_simul_efun = NUM_ENTRIES;
    }

    void TearDown() override {
        simuls = saved_simuls;
        simul_names = saved_infos;
        num_simul_efun = saved_num;
        for (const char *name : names) {
            ident_hash_elem_t *e = find_or_add_perm_ident(name);
            if (e->simul_index < 0) continue;
            e->value--;
            e->simul_index = -1;
            e->token &= static_cast<uint16_t>(~ID_SIMUL_EFUN);
        }
        if (simul_prog) free_prog(simul_prog, true);
        CompileTest::TearDown();
    }
};

TEST_F(SimulTypeTest, ResultTypesComeFromTheSimulEfunProgram) {
    const struct {
        const char *source;
        const char *error;  // null: compiles
    } cases[] = {
        {"int f() { return sefun_number() + 1; }", nullptr},
        {"string f() { return sefun_number(); }",
         "Type of returned value doesn't match function return type ( int vs string )\n"},
        {"void f() { int n = sefun_list(); }", "Type mismatch ( int vs string * ) when initializing n\n"},
        {"string f() { return sefun_list()[0]; }", nullptr},
        // A class of the simul_efun program is no class here: the result is mixed.
        {"class other { string s; } void f() { int n = sefun_class(); class other o = sefun_class(); }", nullptr},
        {"void f() { int n = sefun_gone(); string s = sefun_gone(); }", nullptr},
    };
    for (const auto &c : cases) {
        compile_fixture::messages().clear();
        program_t *p = compile(c.source);
        if (!c.error) {
            EXPECT_NE(p, nullptr) << c.source << "\n" << joined_messages();
        } else {
            EXPECT_EQ(p, nullptr) << c.source;
            ASSERT_FALSE(messages().empty()) << c.source;
            EXPECT_EQ(text_of(messages()[0]), c.error) << c.source;
        }
        if (p) {
            EXPECT_NE(listing(p).find("simul_efun"), std::string::npos) << c.source;
            free_prog(p, true);
        }
    }
}

}  // namespace
