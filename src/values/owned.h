// A reference held while a value is being built: owned_t releases it when
// it goes out of scope (an error unwinding through the builder included)
// unless take() has handed it on.
#pragma once

// Holds one reference to ptr, released with Release; ptr may be null.
template <typename T, void (*Release)(T *)>
struct owned_t {
    T *ptr;

    explicit owned_t(T *p) : ptr(p) {}
    ~owned_t() {
        if (ptr) Release(ptr);
    }
    owned_t(const owned_t &) = delete;
    owned_t &operator=(const owned_t &) = delete;

    // Gives the reference to the caller; the holder releases nothing after.
    T *take() {
        T *p = ptr;
        ptr = nullptr;
        return p;
    }
};
