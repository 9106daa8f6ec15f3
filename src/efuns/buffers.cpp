// Buffer efuns on buffers in memory: allocate_buffer, read_buffer,
// write_buffer and crc32 (of strings too). Given a path in place of a buffer,
// read_buffer and write_buffer hand over to their file forms (file_io).
#include "bytecode/instrs.h"
#include "efuns/efuns.h"
#include "efuns/file_io.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "values/buffer.h"

void f_allocate_buffer() {
    buffer_t *b = allocate_buffer(sp->u.number);
    sp--;
    push_refed_buffer(b);
}

void f_read_buffer() {
    svalue_t *arg = sp - st_num_arg + 1;
    if (arg[0].type == T_STRING) {
        read_buffer_file();
        return;
    }
    if (arg[0].type != T_BUFFER) bad_argument(&arg[0], T_BUFFER | T_STRING, 1, F_READ_BUFFER);
    int start = 0, len = 0;
    if (st_num_arg > 1) start = arg[1].u.number;
    if (st_num_arg > 2) len = arg[2].u.number;
    char *s = read_buffer(arg[0].u.buf, start, len);
    pop_n_elems(st_num_arg);
    if (s) push_malloced_string(s);
    else push_number(0);
}

void f_write_buffer() {
    if (sp[-2].type == T_STRING) {
        write_buffer_file();
        return;
    }
    if (sp[-2].type != T_BUFFER) bad_argument(&sp[-2], T_BUFFER | T_STRING, 1, F_WRITE_BUFFER);
    int r = write_buffer_svalue(sp[-2].u.buf, sp[-1].u.number, sp);
    pop_3_elems();
    push_number(r);
}

void f_crc32() {
    int32_t crc = svalue_crc32(sp);
    pop_stack();
    push_number(crc);
}
