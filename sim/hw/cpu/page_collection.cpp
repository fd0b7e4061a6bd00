// The emulator's page collections, without their allocations.
//
// Unicorn 2.0.1 flags every writable page of RAM as one whose translated
// code a store may overwrite, and never clears the flag: every store to RAM
// leaves the translated code's fast path for the emulator's store helper,
// which checks the page for translated code. Before that check it builds a
// "page collection" (page_collection_lock_arm): a GLib tree with an entry for
// each page of the range, allocated and then freed again by
// page_collection_unlock_arm, only to take page locks that a single-threaded
// emulator does not have. In Debian's build of 2.0.1 no caller reads the
// collection: the store helper's check (tb_invalidate_phys_page_fast_arm)
// ignores it, and the range invalidations hand it straight back to the
// unlock. Those allocations are half the time of a store.
//
// The library calls both functions through its procedure linkage table, so
// the program's own definitions below take their place (the executable
// exports them: see CMakeLists.txt). For that one version of the library
// they return and take back a placeholder; with any other version they pass
// the calls on to the library's own functions, whatever those do there.
#include <dlfcn.h>
#include <unicorn/unicorn.h>

#include <cstdint>

namespace {

struct PageCollection;
using LockFn = PageCollection* (*)(void*, uint64_t, uint64_t);
using UnlockFn = void (*)(PageCollection*);

// Stands for every collection while the placeholder is used.
alignas(16) unsigned char placeholder[64];

// Whether the library is the version whose callers were read (2.0.1): known
// before main, so that a store pays no more than one test for it.
bool versionRead() {
    unsigned major = 0, minor = 0;
    const unsigned version = uc_version(&major, &minor);
    return major == 2 && minor == 0 && ((version >> 8) & 0xFF) == 1;
}
const bool placeholderFits = versionRead();

// Collections taken through the program's functions.
uint64_t taken = 0;

template <typename Fn> Fn libraryFunction(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

[[gnu::visibility("default"), gnu::used]] PageCollection*
page_collection_lock_arm(void* uc, uint64_t start, uint64_t end) {
    taken++;
    if (placeholderFits) return reinterpret_cast<PageCollection*>(placeholder);
    static const LockFn lock = libraryFunction<LockFn>("page_collection_lock_arm");
    return lock(uc, start, end);
}

[[gnu::visibility("default"), gnu::used]] void page_collection_unlock_arm(PageCollection* set) {
    if (reinterpret_cast<unsigned char*>(set) == placeholder) return;
    static const UnlockFn unlock = libraryFunction<UnlockFn>("page_collection_unlock_arm");
    unlock(set);
}

} // extern "C"

namespace sim {

// Referenced by the core so that this file is part of every program that
// runs it.
bool storePagesLight() {
    return placeholderFits;
}

uint64_t pageCollectionsTaken() {
    return taken;
}

} // namespace sim
