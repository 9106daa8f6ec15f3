// Host names: resolve through the address server, the cached name of a
// user's address, and the local host name.
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "network/addr_server.h"
#include "values/object.h"

void f_resolve() {
    int result = query_addr_number(sp[-1].u.string, sp->u.string);
    pop_2_elems();
    push_number(result);
}

void f_query_ip_name() {
    object_t *ob = command_giver;
    if (st_num_arg) {
        ob = sp->type == T_OBJECT ? sp->u.ob : nullptr;
        pop_stack();
    }
    const char *name = query_ip_name(ob);
    if (name)
        share_and_push_string(name);
    else
        push_number(0);
}

void f_query_host_name() {
    const char *name = query_host_name();
    if (name)
        push_constant_string(name);
    else
        push_number(0);
}
