// How RAM is divided between the object store (the RAM file system) and
// program memory, as the profile's "memory" describes it, and the changes
// SetSystemMemoryDivision makes to it.
//
// Moving pages from the store to program memory shrinks the store (its size
// and its free space) and grows the program memory (total and available,
// and so the kernel's commit budget); the store cannot shrink below what its
// files use.
#pragma once

#include <cstdint>
#include <mutex>

#include "sim/handheld.h"

namespace sim {

class MemoryDivision {
  public:
    struct Figures {
        uint32_t totalPhys = 0; // bytes of program memory
        uint32_t availPhys = 0; // bytes of it the program can get (before its own use)
        uint32_t storeSize = 0; // bytes
        uint32_t storeFree = 0; // bytes
        uint32_t storePages = 0;
        uint32_t ramPages = 0;
        uint32_t pageSize = 4096;
    };

    explicit MemoryDivision(Handheld& machine);

    Figures figures() const;
    // SYSMEM_CHANGED with the new division, or SYSMEM_FAILED with nothing
    // changed. *ramPagesGained gets the change of program memory in pages.
    uint32_t setStorePages(uint32_t storePages, int64_t* ramPagesGained);

  private:
    mutable std::mutex lock_;
    Figures f_;
};

} // namespace sim
