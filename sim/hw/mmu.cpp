/*
 * Builds ARM page tables in the simulated RAM and resolves addresses by walking those same tables
 * over the bus, so a lookup sees whatever the tables in memory hold. Construction lays out the
 * kernel area, static sections, frame buffer, process slots and high pages in that order. A page
 * allocator over the same RAM supplies data pages and, once the kernel area is used up,
 * second-level tables. Lookups, range changes and the allocator take the machine lock, and range
 * changes tell a listener after the tables are written.
 */
#include "sim/hw/mmu.h"

#include <algorithm>
#include <mutex>

#include "sim/hw/bus.h"
#include "sim/profile.h"

namespace sim {

namespace {

constexpr uint32_t kSectionShould1 = 1u << 4; // ARMv5: bit 4 of section and table descriptors

// A small page has four subpages with an access field each; the same two bits go into all four, so
// ap 3 gives 0xFF0.
uint32_t apAll(uint32_t ap) {
    return (ap << 4) | (ap << 6) | (ap << 8) | (ap << 10);
}

uint32_t cbBits(bool cached, bool buffered) {
    return (cached ? desc::kC : 0) | (buffered ? desc::kB : 0);
}

} // namespace

// Returns the physical address, the size of the mapping and the descriptor that ended the walk, or
// nothing on a fault at either level. Access permissions are not checked here.
std::optional<Translation> walkTablesDetailed(Bus& bus, uint32_t ttb, uint32_t pidRegister,
                                              uint32_t va) {
    // Fast context switch extension: the running process's addresses below
    // 32 MB are relocated into its slot before the tables are consulted.
    if (va <= 0x01FFFFFF) va |= pidRegister & 0xFE000000;
    // The top 12 address bits pick one of 4096 words: 0x80123456 reads the entry at l1Base +
    // 0x2004. With a coarse table there, bits 19..12 (0x23) pick the word at +0x8C, and a small
    // page keeps the offset 0x456.
    const uint32_t l1Base = ttb & 0xFFFFC000;
    const uint32_t d1 = bus.read32(l1Base + (va >> 20) * 4);
    uint32_t entry = 0;
    switch (d1 & 3) {
    case desc::kFault: return std::nullopt;
    case desc::kSection: return Translation{(d1 & 0xFFF00000) | (va & 0xFFFFF), 0x100000, d1};
    case desc::kCoarse: entry = (d1 & 0xFFFFFC00) + ((va >> 12) & 0xFF) * 4; break;
    // A fine table has 1024 entries, one for each 1 KB, where a coarse one has 256, one for each 4
    // KB.
    case desc::kFine: entry = (d1 & 0xFFFFF000) + ((va >> 10) & 0x3FF) * 4; break;
    }
    const uint32_t d2 = bus.read32(entry);
    switch (d2 & 3) {
    case desc::kFault: return std::nullopt;
    case desc::kLarge: return Translation{(d2 & 0xFFFF0000) | (va & 0xFFFF), 0x10000, d2};
    case desc::kSmall: return Translation{(d2 & 0xFFFFF000) | (va & 0xFFF), 0x1000, d2};
    default: return Translation{(d2 & 0xFFFFFC00) | (va & 0x3FF), 0x400, d2};
    }
}

std::optional<uint32_t> walkTables(Bus& bus, uint32_t ttb, uint32_t pidRegister, uint32_t va) {
    auto t = walkTablesDetailed(bus, ttb, pidRegister, va);
    if (!t) return std::nullopt;
    return t->pa;
}

Mmu::Mmu(Handheld& machine) : machine_(machine) {
    // Held throughout construction, while allocPages() and mapRange() take it again, so the lock
    // must allow re-entry by the same thread.
    std::lock_guard lock(machine_.machineLock());
    const nlohmann::json& profile = machine_.profile();
    const nlohmann::json ram = profile.value("ram", nlohmann::json::object());
    ramBase_ = u32(ram, "base", 0xA0000000) & ~(kPageSize - 1);
    ramSize_ = u32(ram, "size", 0x04000000) & ~(kPageSize - 1);
    pageUsed_.assign(ramSize_ / kPageSize, false);
    // Has to equal the number of clear flags in pageUsed_; the code that sets or clears a flag
    // adjusts it too.
    freePages_ = ramSize_ / kPageSize;

    // The kernel area: never handed out.
    reservePages(ramBase_, std::min(kKernelAreaSize, ramSize_) / kPageSize);
    vectorPage_ = ramBase_;
    kernelCodePa_ = ramBase_ + kKernelCodeOffset;
    kernelCodeVa_ = 0;
    l1Phys_ = ramBase_ + kL1Offset;
    ttb_ = l1Phys_;
    // Second-level tables are cut from this range in 1 KB steps by coarseTableFor().
    nextCoarse_ = ramBase_ + kCoarseOffset;
    coarseEnd_ = ramBase_ + kKDataOffset;
    // A zero entry is a fault descriptor, so each megabyte is unmapped until a section or table is
    // entered.
    for (uint32_t i = 0; i < 4096; i++)
        writeWord(l1Phys_ + i * 4, 0);

    // Static sections of the OEM address table.
    std::vector<uint32_t> cachedOnly;
    for (const auto& mb : profile.value("ramCachedOnlyMb", nlohmann::json::array()))
        cachedOnly.push_back(u32(mb) & 0xFFF00000);
    for (const auto& entry : profile.value("oemAddressTable", nlohmann::json::array())) {
        const uint32_t va = u32(entry.at("va")) & 0xFFF00000;
        const uint32_t pa = u32(entry.at("pa")) & 0xFFF00000;
        const uint32_t mbs = u32(entry.at("mb"));
        for (uint32_t i = 0; i < mbs; i++) {
            const uint32_t v = va + (i << 20), p = pa + (i << 20);
            mapSection(v, p, true, true, desc::kApSupervisor);
            bool uncached = true;
            for (uint32_t c : cachedOnly)
                if (c == p) uncached = false;
            // A megabyte normally appears twice, cached at v and uncached at the alias offset
            // above it; those listed in ramCachedOnlyMb get no alias.
            if (uncached)
                mapSection(v + kUncachedAliasOffset, p, false, false, desc::kApSupervisor);
        }
        // The kernel's code is seen through the first section that maps it.
        if (!kernelCodeVa_ && kernelCodePa_ - pa < uint64_t(mbs) << 20)
            kernelCodeVa_ = va + (kernelCodePa_ - pa);
    }

    // The frame buffer: its pages are the display controller's.
    if (profile.contains("screen")) {
        const nlohmann::json& s = profile["screen"];
        const uint32_t fb = u32(s, "framebuffer", 0);
        const uint64_t bytes =
            uint64_t(u32(s, "width", 0)) * u32(s, "height", 0) * u32(s, "bpp", 16) / 8;
        // A frame buffer outside RAM needs no reservation, as the allocator hands out RAM pages
        // only.
        if (fb >= ramBase_ && fb - ramBase_ < ramSize_ && bytes > 0) {
            frameBufferPa_ = fb & ~(kPageSize - 1);
            // The LCD's frame descriptor (16 bytes) follows the frame buffer.
            const uint64_t end =
                (uint64_t(fb) + bytes + 16 + kPageSize - 1) & ~uint64_t(kPageSize - 1);
            // Start and end are rounded outwards to whole pages: 240 x 320 at 16 bpp from a page
            // boundary is 0x25800 bytes, 0x25810 with the descriptor, so 0x26000 or 38 pages.
            frameBufferPages_ = uint32_t((end - frameBufferPa_) / kPageSize);
            if (frameBufferPa_ - ramBase_ + uint64_t(frameBufferPages_) * kPageSize > ramSize_)
                frameBufferPages_ = (ramBase_ + ramSize_ - frameBufferPa_) / kPageSize;
            // Must come before the process pages are allocated, or they could land in the frame
            // buffer.
            reservePages(frameBufferPa_, frameBufferPages_);
        }
    }

    // Process slots: each process has a few code and data pages of its own.
    programSlot_ = u32(profile, "programSlot", 1) & 0x7F;
    for (const auto& p : profile.value("processes", nlohmann::json::array())) {
        if (!p.contains("slot")) continue;
        const uint32_t slot = u32(p["slot"]) & 0x7F;
        // Slot 0 gets no pages: a walk moves addresses below 32 MB into the running process's
        // slot.
        if (slot == 0) continue;
        const uint32_t base = slot << 25;
        if (slot == programSlot_) {
            const uint32_t data = allocPages(kProgramDataPages);
            // allocPages() returns 0 when it finds no room; the slot is then left without these
            // pages and construction goes on.
            if (data) mapRange(base + kProgramDataOffset, data, kProgramDataPages, true, true);
            continue;
        }
        const uint32_t code = allocPages(4);
        if (code) mapRange(base + 0x10000, code, 4, true, true);
        const uint32_t data = allocPages(2);
        if (data) mapRange(base + 0x40000, data, 2, true, true);
    }
    // The slot number sits in bits 31..25: slot 1 gives 0x02000000, so address 0x00010000 is
    // looked up as 0x02010000.
    pid_ = programSlot_ << 25;

    // The high vector page (its contents are the processor's business).
    writeSmallPage(kVectorVa, vectorPage_, true, true, desc::kApSupervisor);
    // The kernel's data page (its contents are the kernel's business).
    writeSmallPage(kKDataVa, kdataPagePhys(), true, true, desc::kApUserRead);
}

uint32_t Mmu::readWord(uint32_t pa) {
    return machine_.bus().read32(pa);
}
void Mmu::writeWord(uint32_t pa, uint32_t value) {
    machine_.bus().write32(pa, value);
}

// Replaces the whole first-level entry, whatever it held, and does not call the listener.
void Mmu::mapSection(uint32_t va, uint32_t pa, bool cached, bool buffered, uint32_t ap) {
    const uint32_t d = (pa & 0xFFF00000) | (ap << 10) | kSectionShould1 | cbBits(cached, buffered) |
                       desc::kSection;
    writeWord(l1Phys_ + (va >> 20) * 4, d);
}

// Finds the second-level table for the megabyte of va and, if create is set, adds one where the
// entry is a fault. A megabyte mapped as a section yields nothing, so single pages cannot be
// placed inside it.
std::optional<uint32_t> Mmu::coarseTableFor(uint32_t va, bool create) {
    const uint32_t l1Entry = l1Phys_ + (va >> 20) * 4;
    const uint32_t d1 = readWord(l1Entry);
    if ((d1 & 3) == desc::kCoarse) return d1 & 0xFFFFFC00;
    if ((d1 & 3) != desc::kFault || !create) return std::nullopt;
    if (nextCoarse_ + 0x400 > coarseEnd_) {
        // The kernel area is used up: carve further tables from an allocator page.
        const uint32_t page = allocPages(1);
        // Leaves nextCoarse_ and coarseEnd_ as they were, so a later call can try again.
        if (!page) return std::nullopt;
        nextCoarse_ = page;
        // One 4 KB page holds four tables of 256 words.
        coarseEnd_ = page + kPageSize;
    }
    const uint32_t table = nextCoarse_;
    nextCoarse_ += 0x400;
    // Cleared before the table is linked in, because leftover data in a recycled page would be
    // read as descriptors.
    for (uint32_t i = 0; i < 256; i++)
        writeWord(table + i * 4, 0);
    writeWord(l1Entry, table | kSectionShould1 | desc::kCoarse);
    return table;
}

bool Mmu::writeSmallPage(uint32_t va, uint32_t pa, bool cached, bool buffered, uint32_t ap) {
    auto table = coarseTableFor(va, true);
    if (!table) return false;
    writeWord(*table + ((va >> 12) & 0xFF) * 4,
              (pa & 0xFFFFF000) | apAll(ap) | cbBits(cached, buffered) | desc::kSmall);
    return true;
}

void Mmu::notify(uint32_t va, uint32_t size) {
    if (listener_) listener_(va, size);
}

std::optional<uint32_t> Mmu::translate(uint32_t va) {
    std::lock_guard lock(machine_.machineLock());
    // Passes va as given, since the walk applies pid_ itself.
    return walkTables(machine_.bus(), ttb_, pid_, va);
}

std::optional<Translation> Mmu::translateDetailed(uint32_t va) {
    std::lock_guard lock(machine_.machineLock());
    return walkTablesDetailed(machine_.bus(), ttb_, pid_, va);
}

bool Mmu::mapPage(uint32_t va, uint32_t pa, bool cached, bool buffered) {
    return mapRange(va, pa, 1, cached, buffered);
}

// Maps count consecutive pages for user access, or returns false with no page mapped. Tables
// created before a failure stay linked but hold only faults, so they change no translation.
bool Mmu::mapRange(uint32_t va, uint32_t pa, uint32_t count, bool cached, bool buffered) {
    std::lock_guard lock(machine_.machineLock());
    va = relocate(va) & ~(kPageSize - 1);
    pa &= ~(kPageSize - 1);
    if (count == 0) return true;
    // Computed in 64 bits so that a range may end exactly at 4 GB: one page at 0xFFFFF000 passes,
    // two do not.
    if (uint64_t(va) + uint64_t(count) * kPageSize > 0x100000000ULL) return false;
    // Every megabyte touched must take a coarse table before anything changes.
    for (uint64_t mb = va >> 20; mb <= (uint64_t(va) + uint64_t(count) * kPageSize - 1) >> 20; mb++)
        if (!coarseTableFor(uint32_t(mb << 20), true)) return false;
    // The tables exist by now, so these writes cannot fail halfway through the range.
    for (uint32_t i = 0; i < count; i++)
        writeSmallPage(va + i * kPageSize, pa + i * kPageSize, cached, buffered, desc::kApUser);
    notify(va, count * kPageSize);
    return true;
}

void Mmu::unmapPage(uint32_t va) {
    unmapRange(va, 1);
}

// Clears the entries of pages that have a second-level table; megabytes without one, sections
// included, are passed over. The tables stay linked for reuse.
void Mmu::unmapRange(uint32_t va, uint32_t count) {
    std::lock_guard lock(machine_.machineLock());
    va = relocate(va) & ~(kPageSize - 1);
    bool changed = false;
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t v = va + i * kPageSize;
        if (auto table = coarseTableFor(v, false)) {
            writeWord(*table + ((v >> 12) & 0xFF) * 4, 0);
            changed = true;
        }
        // This is the last page of the address space; the next address would wrap to 0 and unmap
        // low pages.
        if (v == 0xFFFFF000) break;
    }
    if (changed) notify(va, count * kPageSize);
}

bool Mmu::pageMapped(uint32_t va) {
    std::lock_guard lock(machine_.machineLock());
    return walkTables(machine_.bus(), ttb_, pid_, relocate(va)).has_value();
}

// Takes no lock itself; the constructor calls it with the lock held. Pages already in use are not
// counted twice.
void Mmu::reservePages(uint32_t pa, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t n = (pa - ramBase_) / kPageSize + i;
        if (n >= pageUsed_.size()) break;
        if (!pageUsed_[n]) {
            pageUsed_[n] = true;
            freePages_--;
        }
    }
}

// First fit: returns the physical address of the lowest suitable run of count free pages, or 0.
// The alignment is counted in pages from the start of RAM, not from physical address 0.
uint32_t Mmu::allocPages(uint32_t count, uint32_t alignPages) {
    std::lock_guard lock(machine_.machineLock());
    // Enough free pages do not guarantee success, as they may not be adjacent.
    if (count == 0 || count > freePages_) return 0;
    if (alignPages == 0) alignPages = 1;
    const size_t total = pageUsed_.size();
    // No page below firstFree_ is free, so searches can begin there; freePages() moves it back
    // down to keep this true.
    while (firstFree_ < total && pageUsed_[firstFree_])
        firstFree_++;
    size_t start = firstFree_;
    while (start + count <= total) {
        if (start % alignPages) {
            start += alignPages - start % alignPages;
            continue;
        }
        size_t run = 0;
        while (run < count && !pageUsed_[start + run])
            run++;
        if (run == count) {
            for (size_t i = 0; i < count; i++)
                pageUsed_[start + i] = true;
            freePages_ -= count;
            return ramBase_ + uint32_t(start) * kPageSize;
        }
        // Page start + run is in use, so the next run can begin only after it: with 10 and 11 free
        // and 12 used, a search for four goes on at 13.
        start += run + 1;
    }
    return 0;
}

// Only returns pages to the pool: mappings of them remain until unmapped, so the caller has to
// remove these first.
void Mmu::freePages(uint32_t pa, uint32_t count) {
    std::lock_guard lock(machine_.machineLock());
    if (pa < ramBase_) return;
    const uint32_t first = (pa - ramBase_) / kPageSize;
    for (uint32_t i = 0; i < count; i++) {
        const size_t n = size_t(first) + i;
        if (n >= pageUsed_.size()) break;
        // The kernel area and the frame buffer never return to the pool.
        if (n < kKernelAreaSize / kPageSize) continue;
        if (frameBufferPages_ && ramBase_ + n * kPageSize >= frameBufferPa_ &&
            ramBase_ + n * kPageSize < frameBufferPa_ + frameBufferPages_ * kPageSize)
            continue;
        // Freeing a page twice leaves the count unchanged.
        if (pageUsed_[n]) {
            pageUsed_[n] = false;
            freePages_++;
            firstFree_ = std::min(firstFree_, n);
        }
    }
}

} // namespace sim
