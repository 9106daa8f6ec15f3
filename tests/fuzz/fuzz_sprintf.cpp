// libFuzzer target for sprintf: the input up to its first zero byte is the
// format, the bytes after it describe the arguments (integers, strings,
// floats, arrays, mappings, objects, zeros), which are formatted on the
// evaluator stack as the efun does.
#include <cstring>

#include "efuns/sprintf.h"
#include "fuzz_driver.h"
#include "interpreter/interpret.h"
#include "objects/master.h"
#include "interpreter/push.h"

namespace {

constexpr int MAX_ARGS = 12;
constexpr int MAX_ELEMENTS = 6;

// Reads argument descriptions from the bytes at [p, end).
struct arg_reader_t {
    const uint8_t *p, *end;
    uint8_t byte() { return p < end ? *p++ : 0; }
    int32_t number() {
        uint32_t n = 0;
        for (int i = 0; i < 4; i++) n = n << 8 | byte();
        return int32_t(n);
    }
    // Pushes one value; nested arrays and mappings only at the top level.
    void push_value(bool top) {
        uint8_t kind = byte();
        switch (kind % 8) {
        case 0:
            push_number(int32_t(int8_t(byte())));
            break;
        case 1:
            push_number(number());
            break;
        case 2: {
            size_t len = byte() % 64;
            if (len > size_t(end - p)) len = size_t(end - p);
            push_malloced_string(int_string_copy_n(reinterpret_cast<const char *>(p), len));
            p += len;
            break;
        }
        case 3: {
            int32_t bits = number();
            float f;
            memcpy(&f, &bits, sizeof f);
            check_stack_room(1);
            push_slot(T_FLOAT, 0)->u.real = f;
            break;
        }
        case 4:
        case 5: {
            int n = top ? byte() % MAX_ELEMENTS : 0;
            for (int i = 0; i < n; i++) push_value(false);
            array_t *a = allocate_empty_array(n);
            for (int i = n - 1; i >= 0; i--) a->item[i] = *sp--;
            push_refed_array(a);
            if (kind % 8 == 5 && n % 2 == 0) {
                mapping_t *m = allocate_mapping(n / 2);
                for (int i = 0; i + 1 < n; i += 2) {
                    svalue_t key = make_int_svalue(int32_t(i) * a->item[i].type);
                    assign_svalue(find_for_insert(m, &key, 1), &a->item[i + 1]);
                }
                pop_stack();
                push_refed_mapping(m);
            }
            break;
        }
        case 6:
            push_object(master_ob);
            break;
        default:
            push_undefined();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const uint8_t *zero = static_cast<const uint8_t *>(memchr(data, 0, size));
    size_t format_len = zero ? size_t(zero - data) : size;
    svalue_t *base = sp;
    fuzz_guarded([&] {
        arg_reader_t reader{zero ? zero + 1 : data + size, data + size};
        int num_args = 0;
        while (reader.p < reader.end && num_args < MAX_ARGS) {
            reader.push_value(true);
            num_args++;
        }
        format_text(reinterpret_cast<const char *>(data), format_len, sp - num_args + 1, num_args);
        pop_n_elems(num_args);
    });
    if (sp != base) __builtin_trap();
    return 0;
}
