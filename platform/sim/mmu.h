// The Windows CE memory map as real ARM translation tables in simulated RAM,
// the table walker, and the physical page allocator over RAM.
//
// Layout (physical RAM at R = ramBase):
//   kernel area at the start of RAM: vector page, the simulated kernel's own
//   ARM code, the 16 KB aligned level-1 table, coarse tables; the frame buffer
//   where the profile puts it; every other page is handed out by the page
//   allocator (AllocPhysMem, coarse tables made later, program pages).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/sim/handheld.h"

namespace sim {

class Bus;

// Walks ARM level-1/level-2 descriptors read through the bus: sections,
// coarse and fine tables, large, small and tiny pages. The FCSE relocation
// (addresses below 32 MB | pid << 25) is applied first when pid is given.
std::optional<uint32_t> walkTables(Bus& bus, uint32_t ttb, uint32_t pidRegister, uint32_t va);

class Mmu {
  public:
    explicit Mmu(Handheld& machine);

    // Level-1 table base as coprocessor 15 register 2 holds it.
    uint32_t tableBase() const { return ttb_; }
    void setTableBase(uint32_t ttb) { ttb_ = ttb; }
    // Coprocessor 15 register 13 (FCSE PID): the running process's slot << 25.
    uint32_t pidRegister() const { return pid_; }
    void setPidRegister(uint32_t pid) { pid_ = pid & 0xFE000000; }
    // The program's slot (its PID register is programSlot() << 25).
    uint32_t programSlot() const { return programSlot_; }

    // Translation of a virtual address with the current tables.
    std::optional<uint32_t> translate(uint32_t va);

    // Mapping services for the kernel. Virtual addresses below 32 MB are
    // taken in the program's slot. Flags: C (bit 3), B (bit 2) as in a small
    // page descriptor; AP is read/write for all.
    void mapPage(uint32_t va, uint32_t pa, bool cached, bool buffered);
    void unmapPage(uint32_t va);
    bool pageMapped(uint32_t va);

    // Physical pages (4 KB) from the allocator; contiguous; 0 when none.
    uint32_t allocPages(uint32_t count);
    void freePages(uint32_t pa, uint32_t count);
    uint32_t freePageCount() const;

    // Where the simulated kernel's ARM code and the vector page lie.
    uint32_t vectorPagePhys() const { return vectorPage_; }
    uint32_t kernelCodeVirt() const { return kernelCodeVa_; }
    uint32_t kernelCodePhys() const { return kernelCodePa_; }

    // Called after every change of a mapping (va, size), so that the
    // processor's mirror follows the tables.
    void setMappingListener(std::function<void(uint32_t va, uint32_t size)> listener) {
        listener_ = std::move(listener);
    }

  private:
    Handheld& machine_;
    uint32_t ttb_ = 0;
    uint32_t pid_ = 0;
    uint32_t programSlot_ = 0;
    uint32_t vectorPage_ = 0;
    uint32_t kernelCodeVa_ = 0, kernelCodePa_ = 0;
    std::vector<bool> pageUsed_;  // one per RAM page
    std::function<void(uint32_t, uint32_t)> listener_;
};

}  // namespace sim
