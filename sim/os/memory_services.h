// The kernel's memory services: virtual memory windows in the program's slot
// (VirtualAlloc, VirtualCopy, VirtualFree), physical allocations, pages of
// physical memory (LockPages, GetKPhys; memory_pages.cpp) and the frame
// buffer mapped into the slot. Every page the program holds counts against
// the program memory the memory division gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "sim/handheld.h"

namespace sim {

class MemoryServices {
  public:
    // Where VirtualAlloc places reservations in the program's slot (slot-0
    // addresses): the part below holds the program's image, its resources and
    // data, the top megabyte its threads' stacks.
    static constexpr uint32_t kReserveStart = 0x00400000;
    static constexpr uint32_t kReserveEnd = 0x01F00000;
    static constexpr uint32_t kReserveGranularity = 0x10000;
    // Page frame numbers (LockPages) are physical addresses shifted right by
    // this; the kernel's data page says so (UserKInfo[KINX_PFN_SHIFT]). A
    // frame number is no address here, as the documentation has it.
    static constexpr uint32_t kPfnShift = 12;

    explicit MemoryServices(Handheld& machine);
    MemoryServices(const MemoryServices&) = delete;
    MemoryServices& operator=(const MemoryServices&) = delete;

    // --- Virtual memory in the program's slot -------------------------------
    // The Windows CE calls with their flags; addresses are slot-0 addresses
    // (addresses inside the program's slot are accepted as well). 0 / false
    // on failure, with nothing changed.
    uint32_t virtualAlloc(uint32_t address, uint32_t size, uint32_t type, uint32_t protect);
    bool virtualCopy(uint32_t dest, uint32_t source, uint32_t size, uint32_t protect);
    bool virtualFree(uint32_t address, uint32_t size, uint32_t type);
    uint32_t allocPhysMem(uint32_t size, uint32_t protect, uint32_t alignmentMask,
                          uint32_t* physical);
    bool freePhysMem(uint32_t address);
    size_t reservationCount() const;
    uint64_t reservedBytes() const;
    // Pages of RAM the program holds (committed memory and physical
    // allocations). The program memory the profile calls available
    // (memory.availPhys) is all it can get.
    uint32_t pagesInUse() const;

    // --- Pages of physical memory (memory_pages.cpp) -------------------------
    // LockPages: every page of the range must be committed; pageArray (a
    // device address, 0 for none) gets one page frame number per page.
    bool lockPages(uint32_t address, uint32_t size, uint32_t pageArray);
    bool unlockPages(uint32_t address, uint32_t size);
    // GetKPhys / GiveKPhys: pages out of and back into the free pool, counted
    // in pagesInUse; their addresses in the words at pageArray.
    bool getKPhys(uint32_t pageArray, uint32_t count);
    bool giveKPhys(uint32_t pageArray, uint32_t count);
    size_t lockedPages() const;
    uint32_t kphysPages() const;
    // Program memory grown (or shrunk) by a new memory division.
    void adjustPageBudget(int64_t pages);

    // The frame buffer mapped (once) into the program's slot: its device
    // address there (slot address, valid in any process context), 0 if the
    // handheld has no frame buffer in RAM.
    uint32_t frameBufferAddress();

  private:
    struct Reservation {
        uint32_t size = 0;        // bytes, a multiple of 64 KB
        std::vector<uint32_t> pa; // per page: physical page, 0 when not mapped
        std::vector<bool> owned;  // per page: pa came from the allocator
        bool fixed = false;       // physical allocation or frame buffer
    };

    uint32_t slotZero(uint32_t va) const;
    uint32_t findFreeRange(uint32_t size);
    bool rangeFree(uint32_t base, uint32_t size);
    Reservation* reservationHolding(uint32_t va, uint32_t size, uint32_t* base);
    uint32_t reserve(uint32_t address, uint32_t size, bool fixed);
    bool commit(uint32_t base, Reservation& r, uint32_t first, uint32_t count, bool cached);
    void decommit(uint32_t base, Reservation& r, uint32_t first, uint32_t count);
    // Pages the budget has room for.
    uint32_t pagesLeft() const;
    // A 32-bit word of the program's memory (slot-0 or slot address).
    bool readWord(uint32_t va, uint32_t* value);
    bool writeWord(uint32_t va, uint32_t value);

    Handheld& machine_;
    std::map<uint32_t, Reservation> reservations_;                 // by slot-0 base
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> physAllocs_; // va -> (pa, pages)
    uint32_t frameBufferVa_ = 0;
    uint32_t pageBudget_ = 0;
    uint32_t pagesInUse_ = 0;
    std::map<uint32_t, unsigned> locks_; // slot-0 page address -> LockPages count
    std::set<uint32_t> kphys_;           // physical pages handed out by GetKPhys
};

} // namespace sim
