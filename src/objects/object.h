// The object record. Only the head that the value layer relies on is
// declared so far: the count, the flags and the name.
#pragma once
#include <cstdint>

// Object flags.
enum : uint16_t { O_DESTRUCTED = 0x10 };

struct object_t {
    uint32_t ref;
    uint16_t flags;
    char *obname;
};

// Frees an object whose count reached zero; `tag` names the releasing site.
void dealloc_object(object_t *ob, const char *tag);

// Drops one reference to ob; at zero frees it.
inline void free_object(object_t *ob, const char *tag) {
    if (--ob->ref == 0) dealloc_object(ob, tag);
}
