// Pages of physical memory for the program: LockPages and UnlockPages over
// its committed memory, GetKPhys and GiveKPhys over the page allocator.
#include <algorithm>
#include <mutex>
#include <vector>

#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/os/memory_services.h"

namespace sim {

namespace {
constexpr uint32_t kPage = Mmu::kPageSize;
}

// Takes no lock itself: lockPages, getKPhys and giveKPhys call it with the machine lock held. It
// fails on a misaligned or unmapped address instead of faulting.
bool MemoryServices::readWord(uint32_t va, uint32_t* value) {
    Mmu& mmu = machine_.mmu();
    if (va & 3) return false;
    auto pa = mmu.translate(mmu.relocate(va));
    if (!pa) return false;
    *value = machine_.bus().read32(*pa);
    return true;
}

bool MemoryServices::writeWord(uint32_t va, uint32_t value) {
    Mmu& mmu = machine_.mmu();
    if (va & 3) return false;
    auto pa = mmu.translate(mmu.relocate(va));
    if (!pa) return false;
    machine_.bus().write32(*pa, value);
    return true;
}

bool MemoryServices::lockPages(uint32_t address, uint32_t size, uint32_t pageArray) {
    std::lock_guard lock(machine_.machineLock());
    if (size == 0) return false;
    const uint32_t va = slotZero(address);
    const uint32_t first = va & ~(kPage - 1);
    // The range covers every page it touches. With 4 KiB pages, address 0x10FF0 and size 0x20 give
    // first 0x10000 and end 0x12000, so two pages. The sum is 64-bit because the end can pass the
    // top of the address space.
    const uint64_t end = (uint64_t(va) + size + kPage - 1) & ~uint64_t(kPage - 1);
    uint32_t base;
    Reservation* r = reservationHolding(first, uint32_t(end - first), &base);
    if (!r) return false;
    const uint32_t from = (first - base) / kPage, count = uint32_t((end - first) / kPage);
    for (uint32_t i = 0; i < count; i++)
        if (!r->pa[from + i]) return false; // not committed
    if (pageArray) {
        // The whole array must be writable before anything is locked.
        for (uint32_t i = 0; i < count; i++) {
            uint32_t old;
            if (!readWord(pageArray + i * 4, &old)) return false;
        }
        for (uint32_t i = 0; i < count; i++)
            writeWord(pageArray + i * 4, r->pa[from + i] >> kPfnShift);
    }
    // Locks nest: locking a page twice takes two unlocks.
    for (uint32_t i = 0; i < count; i++)
        locks_[first + i * kPage]++;
    return true;
}

bool MemoryServices::unlockPages(uint32_t address, uint32_t size) {
    std::lock_guard lock(machine_.machineLock());
    if (size == 0) return false;
    const uint32_t va = slotZero(address);
    const uint32_t first = va & ~(kPage - 1);
    const uint64_t end = (uint64_t(va) + size + kPage - 1) & ~uint64_t(kPage - 1);
    // A first pass checks every page, so a range that is only partly locked fails with no count
    // changed.
    for (uint64_t p = first; p < end; p += kPage)
        if (!locks_.count(uint32_t(p))) return false;
    for (uint64_t p = first; p < end; p += kPage) {
        auto it = locks_.find(uint32_t(p));
        // Entries at zero are removed, so being in locks_ means being locked, which the check
        // above relies on.
        if (--it->second == 0) locks_.erase(it);
    }
    return true;
}

bool MemoryServices::getKPhys(uint32_t pageArray, uint32_t count) {
    std::lock_guard lock(machine_.machineLock());
    // The budget is checked before count sizes any storage or drives a loop.
    if (count == 0 || count > pagesLeft()) return false;
    // Probes the whole array first, so a bad address is found before any page is allocated.
    for (uint32_t i = 0; i < count; i++) {
        uint32_t old;
        if (!readWord(pageArray + i * 4, &old)) return false;
    }
    Mmu& mmu = machine_.mmu();
    std::vector<uint32_t> got;
    got.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        // Pages are taken one at a time, so the caller must not expect them to be contiguous.
        const uint32_t pa = mmu.allocPages(1);
        if (!pa) {
            for (uint32_t p : got)
                mmu.freePages(p, 1);
            return false;
        }
        got.push_back(pa);
    }
    for (uint32_t i = 0; i < count; i++) {
        writeWord(pageArray + i * 4, got[i]);
        // The set records which pages are out; giveKPhys accepts no others.
        kphys_.insert(got[i]);
    }
    pagesInUse_ += count;
    return true;
}

bool MemoryServices::giveKPhys(uint32_t pageArray, uint32_t count) {
    std::lock_guard lock(machine_.machineLock());
    if (count == 0) return false;
    std::vector<uint32_t> pages(count);
    for (uint32_t i = 0; i < count; i++)
        if (!readWord(pageArray + i * 4, &pages[i])) return false;
    // Only pages handed out, each once: the pool must not get a page twice.
    std::vector<uint32_t> sorted = pages;
    std::sort(sorted.begin(), sorted.end());
    // Sorting puts equal pages side by side. The list {A, B, A} would pass the membership check
    // below for every entry, yet free A twice.
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
    for (uint32_t pa : pages)
        if (!kphys_.count(pa)) return false;
    // All checks are done, so from here the whole list is returned and the count can drop by count
    // at once.
    for (uint32_t pa : pages) {
        kphys_.erase(pa);
        machine_.mmu().freePages(pa, 1);
    }
    pagesInUse_ -= count;
    return true;
}

size_t MemoryServices::lockedPages() const {
    std::lock_guard lock(machine_.machineLock());
    // Counts distinct pages, not nested locks.
    return locks_.size();
}

uint32_t MemoryServices::kphysPages() const {
    std::lock_guard lock(machine_.machineLock());
    return uint32_t(kphys_.size());
}

void MemoryServices::adjustPageBudget(int64_t pages) {
    std::lock_guard lock(machine_.machineLock());
    // Computed in 64 bits and clamped, so a large reduction stops at 0 instead of wrapping. The
    // budget may fall below the pages in use; pagesLeft then reports 0 and nothing already
    // allocated is taken back.
    const int64_t budget = int64_t(pageBudget_) + pages;
    pageBudget_ = uint32_t(std::clamp<int64_t>(budget, 0, 0xFFFFFFFFll));
}

} // namespace sim
