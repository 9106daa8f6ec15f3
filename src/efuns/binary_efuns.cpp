// binary_valid: whether the saved binary of a program could be used now.
#include <string>

#include "compiler/binaries.h"
#include "core/legal_path.h"
#include "efuns/efuns.h"
#include "interpreter/interpret.h"
#include "interpreter/push.h"
#include "objects/object_name.h"

// The name is normalised as the loader does it ("/std/room.c" and
// "std/room" name the same program); a name the loader would refuse, or one
// outside the mudlib, has no valid binary.
void f_binary_valid() {
    char name[LOAD_NAME_SIZE];
    int valid = 0;
    if (strip_name(sp->u.string, name, sizeof name) == STRIP_OK) {
        std::string source = std::string(name) + ".c";
        if (legal_path(source)) valid = check_binary(source.c_str());
    }
    pop_stack();
    push_number(valid);
}
