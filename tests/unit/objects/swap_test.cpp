// The swap file in one process: the hole list, the record format, programs
// swapped out and back (their variables, results, string switches, line
// numbers and profiling counters unchanged), a record written once however
// often its program goes out, the file shrinking when its last record is
// freed, the statistics report, the objects that are never swapped, and the
// record dropped when replace_program changes the program.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "../compiler/compile_fixture.h"
#include "../interpreter/eval_fixture.h"
#include "bytecode/program_image.h"
#include "bytecode/simul_table.h"
#include "core/outbuffer.h"
#include "core/rc.h"
#include "interpreter/apply.h"
#include "objects/object.h"
#include "objects/replace_program.h"
#include "objects/swap.h"
#include "values/object.h"

namespace {

// Compiles small LPC programs, swaps them out and back in this process, and compares their
// behaviour and the bytes of the swap file before and after. The fixture points the configuration
// at a file in the test directory and resets the hole list and last_data, which are global, so
// records start at offset 0. A test makes objects with make() or room(), puts them out with swap()
// and brings them back by calling a function or through object_program(). Objects the fixture made
// are freed in TearDown, unless a test frees one itself and takes it off the list.
constexpr int TIME_TO_SWAP_SECONDS = 300;
// A record of n data bytes takes n + 4 in the file, and freeing it gives back all of them.
constexpr int32_t LENGTH_WORD = 4;

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives -1 when there is no file, so a missing file differs from an empty one.
long size_of(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// outbuf_take hands the text over, so it is freed here once copied; a null result counts as empty
// text.
std::string swap_stats() {
    outbuffer_t out;
    outbuf_zero(&out);
    print_swap_stats(&out);
    char *text = outbuf_take(&out);
    std::string s = text ? text : "";
    free(text);
    return s;
}

// Data is stored without padding, so a record can start at any byte offset; the word is therefore
// read from bytes, not through an int pointer.
int32_t word_at(const std::string &bytes, size_t at) {
    return load_int(reinterpret_cast<const unsigned char *>(bytes.data() + at));
}

// The counter lets describe() show whether variable values survive: its last number rises by one
// per call and would start over if they were lost.
const char *const BASE = "int base_count;\n"
                         "int bump() { return ++base_count; }\n";

// Exercises what a swapped image has to bring back: variables of its own
// and inherited ones, strings, a string switch, a class, a closure made on
// demand and a runtime error on a known line.
const char *const ROOM = "inherit \"base\";\n"
                         "class pair { int a; string b; }\n"
                         "string name = \"the room\";\n"
                         "mapping exits = ([ \"north\": 1, \"south\": 2 ]);\n"
                         "string describe() { return name + \" \" + sizeof(exits) + \" \" + bump(); }\n"
                         "int route(string dir) {\n"
                         "    switch (dir) {\n"
                         "    case \"north\": return 10;\n"
                         "    case \"south\": return 20;\n"
                         "    case 0: return -1;\n"
                         "    default: return 0;\n"
                         "    }\n"
                         "}\n"
                         "string pair_text() { class pair p = new(class pair, a: 3, b: \"x\"); return p->b + p->a; }\n"
                         "int apply_twice(int x) { function f = (: $1 * 2 :); return evaluate(f, evaluate(f, x)); }\n"
                         "void set_name(string s) { name = s; }\n"
                         "int fails() {\n"
                         "    return 1 / (sizeof(exits) - 2);\n"
                         "}\n";

// Joins the evaluator and compiler fixtures and saves each global setting it changes, so later
// tests find them as they were.
struct SwapTest : EvalTest, compile_helper_t {
    char *saved_swap_file = nullptr;
    int saved_time_to_swap = 0;
    char saved_cwd[PATH_MAX] = "";
    // The configuration points straight at this array during the test, so it has to last until
    // TearDown puts the saved pointer back.
    char swap_base[8] = "swap";
    // TearDown frees what is listed here; a test that frees an object must remove its entry first,
    // or it would be freed twice.
    std::vector<object_t *> objects;

    void SetUp() override {
        EvalTest::SetUp();
        set_up_compiler();
        ASSERT_NE(getcwd(saved_cwd, sizeof saved_cwd), nullptr);
        // The configured base name is relative, so the working directory decides where the file is
        // made.
        ASSERT_EQ(chdir(dir), 0);
        // An old file, hole or end position would shift the offsets, and several tests count on
        // the first record being at 0.
        unlink_swap_file();
        swap_free.clear();
        last_data = 0;
        saved_swap_file = config_str[SWAP_FILE];
        saved_time_to_swap = config_int[TIME_TO_SWAP];
        config_str[SWAP_FILE] = swap_base;
        config_int[TIME_TO_SWAP] = TIME_TO_SWAP_SECONDS;
    }

    void TearDown() override {
        for (object_t *ob : objects) {
            // An object that is still out has a null prog, so object_program brings the program
            // back; its variable count is needed to free the values.
            program_t *prog = object_program(ob);
            for (int i = 0; i < prog->num_variables; i++) free_svalue(&ob->variables[i], "swap test");
            ob->flags |= O_DESTRUCTED;
            free_object(ob, "swap test");
        }
        // Comes after the objects, because freeing them gives their records back to this file, and
        // while the test directory is still the current one.
        unlink_swap_file();
        config_str[SWAP_FILE] = saved_swap_file;
        config_int[TIME_TO_SWAP] = saved_time_to_swap;
        ASSERT_EQ(chdir(saved_cwd), 0);
        tear_down_compiler();
        EvalTest::TearDown();
    }

    // Joins base, host and port with dots: host "box" and port 0 give "swap.box.0" in the test
    // directory.
    std::string swap_path() const {
        char host[256] = "";
        gethostname(host, sizeof host);
        return std::string(dir) + "/swap." + host + "." + std::to_string(external_port[0].port);
    }

    // A new object of `source` (file `name`), its variables initialised.
    object_t *make(const std::string &source, const std::string &name) {
        program_t *prog = compile(source, name);
        EXPECT_NE(prog, nullptr) << joined_messages();
        if (!prog) return nullptr;
        object_t *ob = get_empty_object(prog->num_variables);
        ob->obname = strdup(name.c_str());
        ob->prog = prog;
        // Listed before the initialiser runs, so the object is freed even if that raises an error.
        objects.push_back(ob);
        EXPECT_EQ(guarded([&] { call___INIT(ob); }), "");
        return ob;
    }

    // The inherited program must be loaded before ROOM can compile. Null on failure, which callers
    // have to test.
    object_t *room() {
        if (!load(BASE, "base.c")) return nullptr;
        return make(ROOM, "room.c");
    }

    // Runs f under an error context; the error text, or "".
    template <typename F>
    std::string guarded(F f) {
        error_context_t econ;
        // Returns a text that is not empty, so a caller expecting "" sees the failure.
        if (!save_context(&econ)) return "no context";
        try {
            f();
        } catch (const error_exception_t &e) {
            // After an error the saved state is restored before the context is popped; the normal
            // path below only pops.
            restore_context(&econ);
            pop_context(&econ);
            return e.text;
        }
        pop_context(&econ);
        return "";
    }

    // The printed result of calling fn in ob by name, or "error <text>".
    std::string call(object_t *ob, const char *fn, std::vector<svalue_t> args = {}) {
        // Stays as it is when apply returns null, which tells a missing function from one that
        // returned 0.
        std::string result = "no function";
        std::string err = guarded([&] {
            // Arguments are pushed in order, the last on top, and apply is told how many there
            // are.
            for (svalue_t &a : args) *++sp = a;
            svalue_t *r = apply(fn, ob, int(args.size()), ORIGIN_DRIVER);
            if (r) result = show(r);
        });
        return err.empty() ? result : "error " + err;
    }

    // Line of the first instruction of function `fn` of ob's program.
    int line_of(object_t *ob, const char *fn) {
        // Goes through object_program because the object may be out at this point.
        program_t *prog = object_program(ob);
        int d = find_defined_function(prog, findstring(fn));
        EXPECT_GE(d, 0);
        const char *file;
        int line = 0;
        EXPECT_EQ(find_line(prog, prog->code + prog->defined_functions[d].address + 1, &file, &line), LINE_FOUND);
        return line;
    }
};

// One step of the hole-list table: free (offset, size) or alloc (size,
// expecting offset), and the list and last_data afterwards.
struct hole_step_t {
    bool is_free;
    int32_t a, b;
    std::vector<std::pair<int32_t, int32_t>> holes;
    int32_t last;
};

TEST_F(SwapTest, HoleListIsFirstFitMergesNeighboursAndShrinksTheTail) {
    // The end position is made up: the steps exercise only the bookkeeping and write no data.
    last_data = 1000;
    // Freeing (150, 50) closes the gap between (100, 50) and (200, 50), giving (100, 150). Taking
    // 60 from (100, 250) returns 100 and leaves (160, 190). Freeing (800, 100) makes 700 to 900,
    // which touches the end, so the hole goes and the end drops to 700. An allocation at the end
    // returns last_data but does not move it.
    const hole_step_t steps[] = {
        {true, 100, 50, {{100, 50}}, 1000},
        {true, 300, 50, {{100, 50}, {300, 50}}, 1000},
        {true, 200, 50, {{100, 50}, {200, 50}, {300, 50}}, 1000},
        {true, 150, 50, {{100, 150}, {300, 50}}, 1000},   // merges with both neighbours
        {true, 250, 50, {{100, 250}}, 1000},
        {false, 60, 100, {{160, 190}}, 1000},             // the front of the first hole that fits
        {false, 500, 1000, {{160, 190}}, 1000},           // none fits: the end
        {false, 190, 160, {}, 1000},                      // an exact fit uses the hole up
        {true, 900, 100, {}, 900},                        // a hole at the end shrinks the used part
        {true, 700, 100, {{700, 100}}, 900},
        {true, 800, 100, {}, 700},                        // merged with the one before, then dropped
    };
    for (const hole_step_t &s : steps) {
        SCOPED_TRACE(std::to_string(s.is_free) + " " + std::to_string(s.a) + " " + std::to_string(s.b));
        if (s.is_free) free_swap(s.a, s.b);
        else EXPECT_EQ(alloc_swap(s.a), s.b);
        std::vector<std::pair<int32_t, int32_t>> holes;
        for (const swap_hole_t &h : swap_free) holes.push_back({h.offset, h.size});
        EXPECT_EQ(holes, s.holes);
        EXPECT_EQ(last_data, s.last);
    }
    // The made-up values match no real file, so they are cleared before TearDown.
    swap_free.clear();
    last_data = 0;
}

TEST_F(SwapTest, RecordsAreALengthWordFollowedByTheData) {
    object_t *ob = room();
    ASSERT_NE(ob, nullptr);
    program_t *prog = ob->prog;
    // The block begins with its own length as a short. It is copied now because swapping the line
    // numbers out leaves file_table null.
    std::string block(reinterpret_cast<const char *>(prog->file_table), load_short(prog->file_table));
    swap_line_numbers(prog);
    EXPECT_EQ(prog->file_table, nullptr);
    EXPECT_EQ(prog->line_swap_position, 0);
    std::vector<unsigned char> image;
    // Built after the line numbers have gone, so the program is in the same state as when swap()
    // writes it.
    ASSERT_TRUE(write_program_image(prog, image));
    ASSERT_EQ(swap(ob), 1);
    // The program follows the line number record: a block of 100 bytes puts it at 104.
    EXPECT_EQ(ob->swap_num, int32_t(LENGTH_WORD + block.size()));
    std::string file = read_file(swap_path());
    ASSERT_EQ(file.size(), 2 * size_t(LENGTH_WORD) + block.size() + image.size());
    EXPECT_EQ(word_at(file, 0), int32_t(block.size()));
    EXPECT_EQ(file.substr(LENGTH_WORD, block.size()), block);
    EXPECT_EQ(word_at(file, size_t(ob->swap_num)), int32_t(image.size()));
    // Reading to the end of the file also shows that nothing follows the image.
    EXPECT_EQ(file.substr(size_t(ob->swap_num) + LENGTH_WORD), std::string(image.begin(), image.end()));
    struct stat st;
    ASSERT_EQ(stat(swap_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the swap file is private to the driver";
}

TEST_F(SwapTest, ASwappedObjectBehavesTheSameWhenCalledAgain) {
    object_t *ob = room();
    ASSERT_NE(ob, nullptr);
    EXPECT_EQ(call(ob, "set_name", {str_sv("the hall")}), "0");
    const char *calls[] = {"describe", "pair_text", "fails"};
    std::vector<std::string> before;
    // describe() runs once here, which leaves its counter at 1 for the comparison after the loop.
    for (const char *fn : calls) before.push_back(call(ob, fn));
    std::string north = call(ob, "route", {str_sv("north")});
    int line = line_of(ob, "fails");
    // The first round writes the record, and the second goes out again with the record already
    // there.
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(swap(ob), 1);
        EXPECT_TRUE(ob->flags & O_SWAPPED);
        EXPECT_EQ(ob->prog, nullptr);
        EXPECT_EQ(num_swapped, 1);
        // An ordinary call is all it takes to bring the program back; the cleared flag below shows
        // that it did.
        EXPECT_EQ(call(ob, "route", {str_sv("north")}), north);
        EXPECT_FALSE(ob->flags & O_SWAPPED);
        EXPECT_EQ(call(ob, "route", {str_sv("south")}), "20");
        // Integer 0 has a case of its own in the string switch and must not fall into the default,
        // as "up" does.
        EXPECT_EQ(call(ob, "route", {make_int_svalue(0)}), "-1");
        EXPECT_EQ(call(ob, "route", {str_sv("up")}), "0");
        // The closure doubles twice: 5, 10, 20.
        EXPECT_EQ(call(ob, "apply_twice", {make_int_svalue(5)}), "20");
        EXPECT_EQ(line_of(ob, "fails"), line) << "line numbers come back from their own record";
    }
    // describe() counts its calls in an inherited variable.
    EXPECT_EQ(before[0], "\"the hall 2 1\"");
    // The two calls were made on either side of the swaps, so 2 shows that the inherited variable
    // kept its value.
    EXPECT_EQ(call(ob, "describe"), "\"the hall 2 2\"");
    EXPECT_EQ(call(ob, "pair_text"), before[1]);
    EXPECT_EQ(call(ob, "fails"), before[2]);
    EXPECT_EQ(num_swapped, 0);
}

TEST_F(SwapTest, OutInAndOutAgainWritesOnceAndKeepsTheProfile) {
    object_t *ob = room();
    ASSERT_NE(ob, nullptr);
    ASSERT_EQ(call(ob, "describe"), "\"the room 2 1\"");
    ASSERT_EQ(swap(ob), 1);
    // Position, contents and byte count are noted after the first trip out, to be compared after
    // the second.
    int32_t position = ob->swap_num;
    std::string file = read_file(swap_path());
    long out_bytes = total_bytes_swapped;
    EXPECT_EQ(call(ob, "describe"), "\"the room 2 2\"");
    EXPECT_LT(total_bytes_swapped, out_bytes) << "the program is in memory again";
    ASSERT_EQ(swap(ob), 1);
    EXPECT_EQ(ob->swap_num, position);
    EXPECT_EQ(read_file(swap_path()), file) << "nothing written the second time";
    EXPECT_EQ(total_bytes_swapped, out_bytes);
    program_t *prog = object_program(ob);
    int d = find_defined_function(prog, findstring("describe"));
    ASSERT_GE(d, 0);
    // The file still holds the image written when describe() had run once, so the second call
    // cannot have been counted from there.
    EXPECT_EQ(prog->defined_functions[d].calls, 2) << "calls made between the swaps are still counted";
}

TEST_F(SwapTest, FreeingTheLastRecordShrinksTheFile) {
    object_t *a = room();
    ASSERT_NE(a, nullptr);
    object_t *b = make("int x = 7;\nint get() { return x; }\n", "other.c");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(swap(a), 1);
    // The size with both records of a, its line numbers and its program, which is what must remain
    // once b is gone.
    long with_a = size_of(swap_path());
    ASSERT_EQ(swap(b), 1);
    EXPECT_GT(size_of(swap_path()), with_a);
    // b's record is the last one: freeing b gives the space back.
    objects.pop_back();
    // Reading the program back does not give up its record; the file shrinks only when the object
    // is freed below.
    EXPECT_EQ(call(b, "get"), "7");
    // TearDown no longer sees this object, so its variable is freed by hand.
    free_svalue(&b->variables[0], "swap test");
    b->flags |= O_DESTRUCTED;
    free_object(b, "swap test");
    // Both records of b lie at the end, so freeing them moves the end back and leaves no hole.
    EXPECT_EQ(size_of(swap_path()), with_a);
    EXPECT_TRUE(swap_free.empty());
    std::string stats = swap_stats();
    EXPECT_NE(stats.find("Freed bytes:                  0 (0 chunks)\n"), std::string::npos) << stats;
}

TEST_F(SwapTest, StatisticsReport) {
    EXPECT_EQ(swap_stats(), "Swap information:\n"
                    "-------------------------\n"
                    "Progs swapped:                0\n"
                    "Linenum bytes:                0\n"
                    "Total bytes swapped:          0\n"
                    "No swap file\n");
    object_t *a = make("int a() { return 1; }\n", "a.c");
    object_t *b = make("int b() { return 2; }\n", "b.c");
    ASSERT_TRUE(a && b);
    // The lengths must be read before the next step, which leaves file_table null.
    long lines_a = load_short(a->prog->file_table), lines_b = load_short(b->prog->file_table);
    // The file: a's line numbers, b's line numbers, a's program, b's program.
    swap_line_numbers(a->prog);
    // Writing both sets of line numbers first puts those of b between the two records of a, so the
    // holes left by a cannot merge.
    swap_line_numbers(b->prog);
    std::vector<unsigned char> image_a, image_b;
    ASSERT_TRUE(write_program_image(a->prog, image_a) && write_program_image(b->prog, image_b));
    ASSERT_EQ(swap(a), 1);
    ASSERT_EQ(swap(b), 1);
    // Freeing a leaves two holes: its line numbers and its program.
    EXPECT_EQ(call(a, "a"), "1");
    // a was made first, so its entry is at the front of the list.
    objects.erase(objects.begin());
    a->flags |= O_DESTRUCTED;
    free_object(a, "swap test");
    std::string stats = swap_stats();
    char expected[512];
    // The swapped totals count data only, while the freed bytes include both length words. With 30
    // bytes of line numbers and a 200 byte image for each program, the report would show 30, 230
    // and 238.
    snprintf(expected, sizeof expected,
             "Swap information:\n"
             "-------------------------\n"
             "Progs swapped:                1\n"
             "Linenum bytes:       %10ld\n"
             "Total bytes swapped: %10ld\n"
             "Freed bytes:         %10ld (2 chunks)\n",
             lines_b, lines_b + long(image_b.size()), lines_a + long(image_a.size()) + 2 * LENGTH_WORD);
    EXPECT_EQ(stats, expected);
}

TEST_F(SwapTest, ObjectsThatAreNeverSwapped) {
    // Each case sets one condition on the same object and undoes it again, so every refusal is
    // tested by itself.
    struct refusal_t {
        const char *what;
        void (*prepare)(object_t *ob);
        void (*undo)(object_t *ob);
    };
    const refusal_t refusals[] = {
        {"a clone", [](object_t *ob) { ob->flags |= O_CLONE; }, [](object_t *ob) { ob->flags &= ~O_CLONE; }},
        {"a heart beat", [](object_t *ob) { ob->flags |= O_HEART_BEAT; },
         [](object_t *ob) { ob->flags &= ~O_HEART_BEAT; }},
        {"a shared program", [](object_t *ob) { reference_prog(ob->prog, "test"); },
         [](object_t *ob) { free_prog(ob->prog, true); }},
        {"a live functional", [](object_t *ob) { add_functional_ref(ob->prog); },
         [](object_t *ob) { ob->prog->functional_ref_count--; }},
        {"the simul_efun object", [](object_t *ob) { simul_efun_ob = ob; },
         [](object_t *) { simul_efun_ob = nullptr; }},
    };
    object_t *ob = make("int x;\n", "plain.c");
    ASSERT_NE(ob, nullptr);
    for (const refusal_t &r : refusals) {
        r.prepare(ob);
        EXPECT_EQ(swap(ob), 0) << r.what;
        EXPECT_FALSE(ob->flags & O_SWAPPED) << r.what;
        r.undo(ob);
    }
    // With the conditions undone the same object does go out, so the refusals came from them and
    // not from the object.
    EXPECT_EQ(swap(ob), 1);
}

TEST_F(SwapTest, NothingIsSwappedWhenTheTimeToSwapIsZero) {
    config_int[TIME_TO_SWAP] = 0;
    object_t *ob = make("int x;\n", "plain.c");
    ASSERT_NE(ob, nullptr);
    // With swapping off this call leaves the line numbers in memory.
    swap_line_numbers(ob->prog);
    EXPECT_NE(ob->prog->file_table, nullptr);
    EXPECT_EQ(swap(ob), 0);
    EXPECT_EQ(size_of(swap_path()), -1) << "no swap file is made";
}

TEST_F(SwapTest, ReplaceProgramDropsTheRecordSoTheNextSwapWritesTheNewProgram) {
    object_t *ob = room();
    ASSERT_NE(ob, nullptr);
    ASSERT_EQ(swap(ob), 1);
    long with_room = size_of(swap_path());
    // Brings the room back and raises the counter to 1, while its record stays in the file.
    EXPECT_EQ(call(ob, "describe"), "\"the room 2 1\"");
    // The request applies to whichever object is current, so ob is set for this call only.
    current_object = ob;
    EXPECT_EQ(guarded([] { request_replace_program("base"); }), "");
    current_object = nullptr;
    // The request only notes the change; the program is exchanged here.
    replace_programs();
    // -1 means that no record exists, so the next swap has to write one.
    EXPECT_EQ(ob->swap_num, -1);
    EXPECT_LT(size_of(swap_path()), with_room) << "the old record is freed";
    // Once the object is the program's only holder it can go out again.
    EXPECT_EQ(swap(ob), 0);
    // The compile fixture holds the other reference to this program. It is given up here, and the
    // entry is erased so that no pointer to it stays in the map.
    free_prog(compile_fixture::loaded()["base"], true);
    compile_fixture::loaded().erase("base");
    ASSERT_EQ(swap(ob), 1);
    // The counter stood at 1 before the replacement, so 2 shows that its value went along to the
    // new program. describe() belonged to the room and is gone.
    EXPECT_EQ(call(ob, "bump"), "2");
    EXPECT_EQ(call(ob, "describe"), "no function");
}

}  // namespace
