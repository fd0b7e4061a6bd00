// The C library's heap over the process heap of the system (LocalAlloc).
//
// The system's heap grows and shrinks with the program's needs inside the
// process's slot and serves every thread; a heap of the C library's own
// would be a fixed piece of the image, too small for a large file or a
// waste of the slot's 32 MB the rest of the time. The system promises no
// alignment beyond its own; every block here is aligned to 8 bytes (the
// doubleword loads and stores the compiler emits need it), with a header of
// the block's size and the system's own address before it.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "device/runtime.h"

namespace {

struct Header {
    size_t size;  // what the caller asked for
    void* system; // what LocalAlloc returned
};
static_assert(sizeof(Header) == 8);

// A block of size bytes aligned to align (a power of two, at least 8).
void* allocate(size_t size, size_t align) {
    if (size > SIZE_MAX - sizeof(Header) - align) return nullptr;
    void* system = LocalAlloc(LMEM_FIXED, UINT(size + sizeof(Header) + align));
    if (!system) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(system) + sizeof(Header);
    const uintptr_t user = (start + align - 1) & ~uintptr_t(align - 1);
    auto* header = reinterpret_cast<Header*>(user) - 1;
    header->size = size;
    header->system = system;
    return reinterpret_cast<void*>(user);
}

Header* headerOf(void* p) {
    return static_cast<Header*>(p) - 1;
}

void release(void* p) {
    if (p) LocalFree(headerOf(p)->system);
}

void* withErrno(void* p) {
    if (!p) errno = ENOMEM;
    return p;
}

bool powerOfTwo(size_t n) {
    return n != 0 && (n & (n - 1)) == 0;
}

} // namespace

namespace device {

void* rawAlloc(size_t bytes) {
    return allocate(bytes, 8);
}

void rawFree(void* p) {
    release(p);
}

} // namespace device

extern "C" {

void* malloc(size_t size) {
    return withErrno(allocate(size, 8));
}

void free(void* p) {
    release(p);
}

void* calloc(size_t count, size_t size) {
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = withErrno(allocate(count * size, 8));
    if (p) std::memset(p, 0, count * size);
    return p;
}

void* realloc(void* old, size_t size) {
    if (!old) return malloc(size);
    if (size == 0) {
        free(old);
        return nullptr;
    }
    const size_t oldSize = headerOf(old)->size;
    void* p = withErrno(allocate(size, 8));
    if (!p) return nullptr; // the old block stays as it was
    std::memcpy(p, old, oldSize < size ? oldSize : size);
    free(old);
    return p;
}

void* memalign(size_t align, size_t size) {
    if (!powerOfTwo(align)) {
        errno = EINVAL;
        return nullptr;
    }
    return withErrno(allocate(size, align < 8 ? 8 : align));
}

void* aligned_alloc(size_t align, size_t size) {
    return memalign(align, size);
}

int posix_memalign(void** out, size_t align, size_t size) {
    if (!powerOfTwo(align) || align % sizeof(void*) != 0) return EINVAL;
    void* p = allocate(size, align < 8 ? 8 : align);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

size_t malloc_usable_size(void* p) {
    return p ? headerOf(p)->size : 0;
}

} // extern "C"
