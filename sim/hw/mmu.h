// The Windows CE memory map as real ARM translation tables in simulated RAM,
// the table walker, and the physical page allocator over RAM.
//
// Layout (physical RAM at R = ramBase, 0xA0000000 on the PXA boards):
//   R + 0x000000  vector page (4 KB), mapped at 0xFFFF0000
//   R + 0x001000  the simulated kernel's own ARM code and its stacks (60 KB),
//                 seen by the kernel at 0x80001000 through the cached RAM section
//   R + 0x010000  level-1 table (16 KB, 16 KB aligned): coprocessor 15 register 2
//   R + 0x014000  coarse tables (1 KB each), up to the kernel's data page
//   R + 0x1FF000  the kernel's data page (KData: UserKInfo), mapped at 0xFFFFC000,
//                 read-only for user mode
//   R + 0x200000  end of the kernel area; every page from here on belongs to the
//                 page allocator, except the frame buffer pages (where the
//                 profile puts the frame buffer), which are reserved for it.
//
// Level-1 map:
//   static sections of the OEM address table: cached and bufferable at va, and
//   uncached, unbuffered at va + 0x20000000 (RAM: 0x80000000 and 0xA0000000),
//   except the RAM megabytes the profile lists as cached only;
//   process slots n << 25 (n = 1..) with coarse tables of small pages: each
//   process has 4 code pages at +0x10000 and 2 data pages at +0x40000; the
//   program's slot holds 2 data pages at +0x200000 and leaves +0x10000..+0x1FFFFF
//   to the program loader (code, resources), +0x400000..+0x1EFFFFF to
//   VirtualAlloc and the top megabyte to the stacks;
//   0xFFF00000: a coarse table with the vector page at 0xFFFF0000 and the
//   kernel's data page at 0xFFFFC000.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/handheld.h"

namespace sim {

class Bus;

// ARM descriptor bits as the tables hold them.
namespace desc {
constexpr uint32_t kFault = 0, kCoarse = 1, kSection = 2, kFine = 3; // level 1
constexpr uint32_t kLarge = 1, kSmall = 2, kTiny = 3;                // level 2
constexpr uint32_t kB = 1u << 2, kC = 1u << 3;
constexpr uint32_t kApSupervisor = 1, kApUserRead = 2, kApUser = 3; // AP field values
} // namespace desc

// One translation: the physical address and the naturally aligned size of the
// mapping that holds it (1 MB, 64 KB, 4 KB or 1 KB), and its descriptor.
struct Translation {
    uint32_t pa;
    uint32_t size;
    uint32_t descriptor;
};

// Walks ARM level-1/level-2 descriptors read through the bus: sections,
// coarse and fine tables, large, small and tiny pages. The FCSE relocation
// (addresses below 32 MB | pid << 25) is applied first.
std::optional<uint32_t> walkTables(Bus& bus, uint32_t ttb, uint32_t pidRegister, uint32_t va);
std::optional<Translation> walkTablesDetailed(Bus& bus, uint32_t ttb, uint32_t pidRegister,
                                              uint32_t va);

class Mmu {
  public:
    static constexpr uint32_t kPageSize = 4096;
    static constexpr uint32_t kKernelAreaSize = 0x200000;
    static constexpr uint32_t kKernelCodeOffset = 0x1000;
    static constexpr uint32_t kKernelCodeSize = 0xF000;
    static constexpr uint32_t kL1Offset = 0x10000;
    static constexpr uint32_t kCoarseOffset = 0x14000;
    static constexpr uint32_t kUncachedAliasOffset = 0x20000000;
    static constexpr uint32_t kVectorVa = 0xFFFF0000;
    static constexpr uint32_t kKDataOffset = kKernelAreaSize - kPageSize;
    static constexpr uint32_t kKDataVa = 0xFFFFC000;
    static constexpr uint32_t kSlotSize = 0x02000000;
    // The program's own data pages, relative to its slot.
    static constexpr uint32_t kProgramDataOffset = 0x200000;
    static constexpr uint32_t kProgramDataPages = 2;

    explicit Mmu(Handheld& machine);

    // Level-1 table base as coprocessor 15 register 2 holds it.
    uint32_t tableBase() const { return ttb_; }
    void setTableBase(uint32_t ttb) { ttb_ = ttb; }
    // Where this map's own level-1 table lies (the power-on value of tableBase).
    uint32_t l1TablePhys() const { return l1Phys_; }
    // Coprocessor 15 register 13 (FCSE PID): the running process's slot << 25.
    uint32_t pidRegister() const { return pid_; }
    void setPidRegister(uint32_t pid) { pid_ = pid & 0xFE000000; }
    // The program's slot (its PID register is programSlot() << 25).
    uint32_t programSlot() const { return programSlot_; }
    uint32_t programSlotBase() const { return programSlot_ << 25; }
    // An address below 32 MB taken in the program's slot; others unchanged.
    uint32_t relocate(uint32_t va) const { return va < kSlotSize ? va | programSlotBase() : va; }

    // Translation of a virtual address with the current tables.
    std::optional<uint32_t> translate(uint32_t va);
    std::optional<Translation> translateDetailed(uint32_t va);

    // Mapping services for the kernel. Virtual addresses below 32 MB are
    // taken in the program's slot. Flags: C (bit 3), B (bit 2) as in a small
    // page descriptor; AP is read/write for all. Coarse tables are made on
    // demand. Returns false (and maps nothing) where a section or a fine table
    // already covers the megabyte, or when no coarse table can be made.
    bool mapPage(uint32_t va, uint32_t pa, bool cached, bool buffered);
    // count consecutive pages from va to pa; one listener call for the range.
    bool mapRange(uint32_t va, uint32_t pa, uint32_t count, bool cached, bool buffered);
    void unmapPage(uint32_t va);
    void unmapRange(uint32_t va, uint32_t count);
    bool pageMapped(uint32_t va);

    // Physical pages (4 KB) from the allocator; contiguous, first fit; the
    // physical address of the first page, 0 when none. alignPages: the first
    // page's number is a multiple of it (1: any).
    uint32_t allocPages(uint32_t count, uint32_t alignPages = 1);
    void freePages(uint32_t pa, uint32_t count);
    uint32_t freePageCount() const { return freePages_; }

    // Where the simulated kernel's ARM code and the vector page lie.
    uint32_t vectorPagePhys() const { return vectorPage_; }
    uint32_t kdataPagePhys() const { return ramBase_ + kKDataOffset; }
    uint32_t kernelCodeVirt() const { return kernelCodeVa_; }
    uint32_t kernelCodePhys() const { return kernelCodePa_; }
    uint32_t kernelCodeSize() const { return kKernelCodeSize; }

    // The frame buffer's physical pages (reserved from the allocator).
    uint32_t frameBufferPhys() const { return frameBufferPa_; }
    uint32_t frameBufferPages() const { return frameBufferPages_; }

    // Called after every change of a mapping (va, size), so that the
    // processor's mirror follows the tables.
    void setMappingListener(std::function<void(uint32_t va, uint32_t size)> listener) {
        listener_ = std::move(listener);
    }

  private:
    uint32_t readWord(uint32_t pa);
    void writeWord(uint32_t pa, uint32_t value);
    void mapSection(uint32_t va, uint32_t pa, bool cached, bool buffered, uint32_t ap);
    // The coarse table behind va's megabyte; made when create is set.
    std::optional<uint32_t> coarseTableFor(uint32_t va, bool create);
    bool writeSmallPage(uint32_t va, uint32_t pa, bool cached, bool buffered, uint32_t ap);
    void reservePages(uint32_t pa, uint32_t count);
    void notify(uint32_t va, uint32_t size);

    Handheld& machine_;
    uint32_t ramBase_ = 0, ramSize_ = 0;
    uint32_t l1Phys_ = 0;
    uint32_t ttb_ = 0;
    uint32_t pid_ = 0;
    uint32_t programSlot_ = 0;
    uint32_t vectorPage_ = 0;
    uint32_t kernelCodeVa_ = 0, kernelCodePa_ = 0;
    uint32_t nextCoarse_ = 0, coarseEnd_ = 0;
    uint32_t frameBufferPa_ = 0, frameBufferPages_ = 0;
    std::vector<bool> pageUsed_; // one per RAM page
    uint32_t freePages_ = 0;
    size_t firstFree_ = 0; // no page below this one is free
    std::function<void(uint32_t, uint32_t)> listener_;
};

} // namespace sim
