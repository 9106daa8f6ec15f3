// libFuzzer target for the value reader: the first byte chooses between
// restore_variable of the rest and restore_object of it as a save file.
// A value that reads is saved, read and saved again: both saved texts must
// read and have the same length (mapping entries may change their order),
// or the target traps.
#include <cstdio>
#include <string>

#include "fuzz_driver.h"
#include "bytecode/program.h"
#include "values/object.h"
#include "objects/simulate.h"
#include "persistence/object_file.h"
#include "persistence/value_text.h"
#include "values/stralloc.h"

namespace {

constexpr const char *SAVED_OBJECT = "fuzz_saved";
// Variables of every kind, a static one and an inherited one.
constexpr const char *SAVED_SOURCE =
    "inherit \"/inherit/test\";\n"
    "int a; string s; mixed m; static int hidden; float f; mapping map; mixed *arr;\n";

object_t *saved_object;

// The saved text of v; false when saving raised an error.
bool saved_text(const svalue_t *v, std::string *text) {
    text->clear();
    return fuzz_guarded([&] { save_svalue_append(v, text); });
}

void check_round_trip(const svalue_t *v) {
    std::string first, second;
    if (!saved_text(v, &first)) return;
    svalue_t again;
    if (restore_svalue(first.data(), first.size(), &again) != RESTORE_OK) __builtin_trap();
    bool saved = saved_text(&again, &second);
    free_svalue(&again, "fuzz");
    if (!saved || second.size() != first.size()) __builtin_trap();
}

void restore_as_variable(const char *text, size_t len) {
    svalue_t v;
    restore_error_t result = RESTORE_OK;
    if (!fuzz_guarded([&] { result = restore_svalue(text, len, &v); })) return;
    if (result != RESTORE_OK) return;
    check_round_trip(&v);
    free_svalue(&v, "fuzz");
}

void restore_as_file(const char *text, size_t len) {
    if (!saved_object || (saved_object->flags & O_DESTRUCTED)) return;
    fuzz_guarded([&] {
        clear_non_statics(saved_object);
        restore_object_from_text(saved_object, text, len);
    });
    for (int i = 0; i < saved_object->prog->num_variables; i++) check_round_trip(&saved_object->variables[i]);
    clear_non_statics(saved_object);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_start(argc, argv);
    FILE *f = fopen((std::string(SAVED_OBJECT) + ".c").c_str(), "w");
    if (!f) return 0;
    fputs(SAVED_SOURCE, f);
    fclose(f);
    fuzz_guarded([] { saved_object = int_load_object(SAVED_OBJECT); });
    if (saved_object) add_ref(saved_object, "fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const char *text = reinterpret_cast<const char *>(data) + 1;
    if (data[0] & 1) restore_as_file(text, size - 1);
    else restore_as_variable(text, size - 1);
    return 0;
}
