/*
 * Manages the simulated program's address space: it reserves ranges, backs them with physical
 * pages and maps those through the Mmu. A reservation records for each page its physical address,
 * with 0 meaning not committed, and whether decommit must return it to the page pool. Reservations
 * are keyed by slot-zero base address, so incoming program addresses go through slotZero first.
 * Calls such as virtualAlloc, virtualCopy and virtualFree take the machine lock and then use
 * reserve, commit and decommit, which take none and must run under it. Pages taken from the pool
 * are charged to pagesInUse_ and limited by pageBudget_.
 */
#include "sim/os/memory_services.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/wince/kernel.h"
#include "platform/wince/process.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/profile.h"

namespace sim {

namespace {

constexpr uint32_t kPage = Mmu::kPageSize;

// The sum is 64-bit, but the result is cut to 32 bits: a size above 0xFFFF0000 rounded to 64 KiB
// becomes 0, which reserve rejects.
uint32_t roundUp(uint64_t v, uint32_t to) {
    return uint32_t((v + to - 1) / to * to);
}

} // namespace

MemoryServices::MemoryServices(Handheld& machine) : machine_(machine) {
    const nlohmann::json& memory = machine.profile().value("memory", nlohmann::json::object());
    // The profile gives bytes and the budget is in whole pages, so a partial page is dropped.
    // Without a figure, the budget is every page the Mmu has free.
    pageBudget_ = u32(memory, "availPhys", machine.mmu().freePageCount() * kPage) / kPage;

    // What the kernel's data page tells every process.
    std::lock_guard lock(machine.machineLock());
    // The difference between the page's physical and virtual address. Adding a virtual address
    // inside the page gives its physical one, and an unsigned wrap in between cancels out.
    const uint32_t kdata = machine.mmu().kdataPagePhys() - Mmu::kKDataVa;
    machine.bus().write32(kdata + UserKInfoAddress(KINX_PAGESIZE), kPage);
    machine.bus().write32(kdata + UserKInfoAddress(KINX_PFN_SHIFT), kPfnShift);
}

uint32_t MemoryServices::pagesLeft() const {
    // The min keeps the result at 0 when adjustPageBudget has lowered the budget below the pages
    // in use; a plain subtraction would wrap to a huge number.
    return pageBudget_ - std::min(pageBudget_, pagesInUse_);
}

uint32_t MemoryServices::slotZero(uint32_t va) const {
    // An address inside the program's own slot and its slot-zero alias name the same memory. With
    // a slot base of 0x04000000, 0x04012000 becomes 0x00012000; addresses outside the slot pass
    // unchanged.
    const uint32_t base = machine_.mmu().programSlotBase();
    if (base && va >= base && va - base < Mmu::kSlotSize) return va - base;
    return va;
}

bool MemoryServices::rangeFree(uint32_t base, uint32_t size) {
    if (base < kReserveStart || uint64_t(base) + size > kReserveEnd) return false;
    // Reservations do not overlap, so only the one starting at or before base and the first one
    // after it can collide with the range.
    auto it = reservations_.upper_bound(base);
    if (it != reservations_.begin()) {
        auto prev = std::prev(it);
        if (uint64_t(prev->first) + prev->second.size > base) return false;
    }
    if (it != reservations_.end() && it->first < uint64_t(base) + size) return false;
    // Catches pages that are mapped but belong to no reservation.
    for (uint32_t off = 0; off < size; off += kPage)
        if (machine_.mmu().pageMapped(base + off)) return false;
    return true;
}

uint32_t MemoryServices::findFreeRange(uint32_t size) {
    // First fit from the bottom. Each pass that finds an obstacle moves base past it, so the loop
    // ends with a free range or with 0 for none.
    uint32_t base = kReserveStart;
    while (uint64_t(base) + size <= kReserveEnd) {
        auto it = reservations_.upper_bound(base);
        if (it != reservations_.begin()) {
            auto prev = std::prev(it);
            if (uint64_t(prev->first) + prev->second.size > base) {
                base = prev->first + prev->second.size;
                continue;
            }
        }
        if (it != reservations_.end() && it->first < uint64_t(base) + size) {
            base = it->first + it->second.size;
            continue;
        }
        // Pages someone mapped without a reservation (the program's image).
        uint32_t clash = 0;
        for (uint32_t off = 0; off < size && !clash; off += kPage)
            if (machine_.mmu().pageMapped(base + off)) clash = base + off + kPage;
        if (!clash) return base;
        // clash is the address just after the mapped page. Rounding it up keeps the new base on a
        // reservation boundary: with 64 KiB granularity, 0x23000 becomes 0x30000.
        base = roundUp(clash, kReserveGranularity);
    }
    return 0;
}

MemoryServices::Reservation* MemoryServices::reservationHolding(uint32_t va, uint32_t size,
                                                                uint32_t* base) {
    auto it = reservations_.upper_bound(va);
    if (it == reservations_.begin()) return nullptr;
    --it;
    // The whole range must lie in one reservation; two that touch are not joined.
    if (uint64_t(va) + size > uint64_t(it->first) + it->second.size) return nullptr;
    *base = it->first;
    return &it->second;
}

uint32_t MemoryServices::reserve(uint32_t address, uint32_t size, bool fixed) {
    const uint32_t rounded = roundUp(size, kReserveGranularity);
    // rounded is 0 when rounding up overflowed 32 bits.
    if (size == 0 || rounded == 0 || rounded > kReserveEnd - kReserveStart) return 0;
    uint32_t base;
    if (address) {
        base = slotZero(address) & ~(kReserveGranularity - 1);
        if (!rangeFree(base, rounded)) return 0;
    } else {
        base = findFreeRange(rounded);
        if (!base) return 0;
    }
    Reservation r;
    r.size = rounded;
    r.pa.assign(rounded / kPage, 0);
    r.owned.assign(rounded / kPage, false);
    // A fixed reservation belongs to allocPhysMem or frameBufferAddress. virtualAlloc, virtualCopy
    // and virtualFree refuse to change it.
    r.fixed = fixed;
    reservations_.emplace(base, std::move(r));
    return base;
}

bool MemoryServices::commit(uint32_t base, Reservation& r, uint32_t first, uint32_t count,
                            bool cached) {
    Mmu& mmu = machine_.mmu();
    Bus& bus = machine_.bus();
    // Pages already committed are skipped, so committing a range again succeeds without charging
    // the budget twice or clearing their contents.
    std::vector<uint32_t> todo; // page indexes not committed yet
    for (uint32_t i = first; i < first + count; i++)
        if (!r.pa[i]) todo.push_back(i);
    if (todo.size() > pagesLeft()) return false;
    std::vector<uint32_t> got;
    got.reserve(todo.size());
    auto giveBack = [&] {
        for (uint32_t pa : got)
            mmu.freePages(pa, 1);
    };
    // All pages are allocated before any is mapped, so running out here only needs the pages given
    // back.
    for (size_t k = 0; k < todo.size(); k++) {
        const uint32_t pa = mmu.allocPages(1);
        if (!pa) {
            giveBack();
            return false;
        }
        got.push_back(pa);
    }
    // Map runs of consecutive pages at once.
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t k = 0; k < todo.size();) {
        size_t e = k + 1;
        while (e < todo.size() && todo[e] == todo[e - 1] + 1 && got[e] == got[e - 1] + kPage)
            e++;
        if (!mmu.mapRange(base + todo[k] * kPage, got[k], uint32_t(e - k), cached, cached)) {
            // Unmaps only the runs that succeeded. The reservation's arrays are still untouched at
            // this point, so a failed commit leaves it as it was.
            for (auto [a, b] : runs)
                mmu.unmapRange(base + todo[a] * kPage, uint32_t(b - a));
            giveBack();
            return false;
        }
        runs.push_back({k, e});
        k = e;
    }
    // Nothing can fail from here on, so the pages are recorded only now. Where the bus offers no
    // host pointer, the page is cleared word by word.
    for (size_t k = 0; k < todo.size(); k++) {
        // Fresh memory reads as zeros.
        if (uint8_t* host = bus.hostPointer(got[k], kPage))
            std::memset(host, 0, kPage);
        else
            for (uint32_t o = 0; o < kPage; o += 4)
                bus.write32(got[k] + o, 0);
        r.pa[todo[k]] = got[k];
        r.owned[todo[k]] = true;
    }
    pagesInUse_ += uint32_t(todo.size());
    return true;
}

void MemoryServices::decommit(uint32_t base, Reservation& r, uint32_t first, uint32_t count) {
    Mmu& mmu = machine_.mmu();
    for (uint32_t i = first; i < first + count && i < r.pa.size(); i++) {
        // Locks do not outlive the mapping, whatever their count.
        locks_.erase(base + i * kPage);
        if (!r.pa[i]) continue;
        mmu.unmapPage(base + i * kPage);
        // Pages bound by virtualCopy are not owned: they are unmapped, but neither freed nor taken
        // off pagesInUse_, since they were never charged.
        if (r.owned[i]) {
            mmu.freePages(r.pa[i], 1);
            pagesInUse_--;
        }
        r.pa[i] = 0;
        r.owned[i] = false;
    }
}

uint32_t MemoryServices::virtualAlloc(uint32_t address, uint32_t size, uint32_t type,
                                      uint32_t protect) {
    std::lock_guard lock(machine_.machineLock());
    if (size == 0 || !(type & (MEM_RESERVE | MEM_COMMIT))) return 0;
    const bool cached = !(protect & PAGE_NOCACHE);
    // MEM_COMMIT without an address does not come here; it reserves a new range below and commits
    // it.
    if ((type & MEM_COMMIT) && !(type & MEM_RESERVE) && address) {
        // Commit pages of an existing reservation.
        const uint32_t va = slotZero(address);
        const uint32_t first = va & ~(kPage - 1);
        // Covers every page the range touches: with 4 KiB pages, address 0x10FFF and size 2 span
        // two pages from 0x10000. The result is that page start, not the address passed in.
        const uint32_t span = roundUp(uint64_t(va) + size, kPage) - first;
        uint32_t base;
        Reservation* r = reservationHolding(first, span, &base);
        if (!r || r->fixed) return 0;
        if (!commit(base, *r, (first - base) / kPage, span / kPage, cached)) return 0;
        return first;
    }
    const uint32_t base = reserve(address, size, false);
    if (!base) return 0;
    if (type & MEM_COMMIT) {
        Reservation& r = reservations_.at(base);
        // Only the pages that size needs are committed, though the reservation is rounded to the
        // granularity. Size 0x1800 commits two 4 KiB pages and leaves the rest reserved.
        if (!commit(base, r, 0, roundUp(size, kPage) / kPage, cached)) {
            // A failed commit leaves no pages behind, so dropping the reservation undoes
            // everything.
            reservations_.erase(base);
            return 0;
        }
    }
    return base;
}

bool MemoryServices::virtualCopy(uint32_t dest, uint32_t source, uint32_t size, uint32_t protect) {
    std::lock_guard lock(machine_.machineLock());
    if (size == 0) return false;
    const uint32_t va = slotZero(dest);
    if (va & (kPage - 1)) return false;
    const uint32_t pages = roundUp(size, kPage) / kPage;
    uint32_t base;
    Reservation* r = reservationHolding(va, pages * kPage, &base);
    if (!r || r->fixed) return false;
    const uint32_t first = (va - base) / kPage;
    // Pages that are already backed are refused, because rebinding one would lose track of its
    // physical page.
    for (uint32_t i = 0; i < pages; i++)
        if (r->pa[first + i]) return false; // already committed

    std::vector<uint32_t> pa(pages);
    if (protect & PAGE_PHYSICAL) {
        // With PAGE_PHYSICAL the source is the physical address divided by 256: 0x00A00000 stands
        // for 0xA0000000. The shift is done in 64 bits so that the range check can see an
        // overflow.
        const uint64_t phys = uint64_t(source) << 8;
        if ((phys & (kPage - 1)) || phys + uint64_t(pages) * kPage > 0x100000000ULL) return false;
        // Nothing to bind to where the bus has nothing at all.
        bool anything = false;
        for (const Bus::Region& region : machine_.bus().regions())
            if (uint64_t(region.base) < phys + uint64_t(pages) * kPage &&
                uint64_t(region.base) + region.size > phys)
                anything = true;
        // One overlapping bus region is enough; the range need not be covered completely.
        if (!anything) return false;
        for (uint32_t i = 0; i < pages; i++)
            pa[i] = uint32_t(phys) + i * kPage;
    } else {
        if (source & (kPage - 1)) return false;
        // Every source page is translated before any is mapped, so an unmapped source page fails
        // with the reservation unchanged.
        for (uint32_t i = 0; i < pages; i++) {
            auto t = machine_.mmu().translate(source + i * kPage);
            if (!t) return false;
            pa[i] = *t & ~(kPage - 1);
        }
    }
    const bool cached = !(protect & PAGE_NOCACHE);
    for (uint32_t i = 0; i < pages; i++) {
        if (!machine_.mmu().mapPage(base + (first + i) * kPage, pa[i], cached, cached)) {
            // Undoes the i pages bound so far; they are marked as not owned, so they are only
            // unmapped.
            decommit(base, *r, first, i);
            return false;
        }
        r->pa[first + i] = pa[i];
        r->owned[first + i] = false;
    }
    return true;
}

bool MemoryServices::virtualFree(uint32_t address, uint32_t size, uint32_t type) {
    std::lock_guard lock(machine_.machineLock());
    const uint32_t va = slotZero(address);
    if (type & MEM_RELEASE) {
        if (type & MEM_DECOMMIT) return false;
        auto it = reservations_.find(va);
        // A release takes the exact base of a reservation and a size of 0; part of one cannot be
        // released.
        if (it == reservations_.end() || it->second.fixed || size != 0) return false;
        // Must come before the erase, because the reservation holds the only record of which pages
        // to unmap and free.
        decommit(it->first, it->second, 0, uint32_t(it->second.pa.size()));
        reservations_.erase(it);
        return true;
    }
    if (type & MEM_DECOMMIT) {
        uint32_t base;
        Reservation* r;
        uint32_t first, count;
        // Size 0 decommits the whole reservation, and the address must then be its base. The
        // reservation itself stays and can be committed again.
        if (size == 0) {
            auto it = reservations_.find(va);
            if (it == reservations_.end()) return false;
            base = it->first;
            r = &it->second;
            first = 0;
            count = uint32_t(r->pa.size());
        } else {
            const uint32_t start = va & ~(kPage - 1);
            const uint32_t span = roundUp(uint64_t(va) + size, kPage) - start;
            r = reservationHolding(start, span, &base);
            if (!r) return false;
            first = (start - base) / kPage;
            count = span / kPage;
        }
        if (r->fixed) return false;
        decommit(base, *r, first, count);
        return true;
    }
    return false;
}

uint32_t MemoryServices::allocPhysMem(uint32_t size, uint32_t protect, uint32_t alignmentMask,
                                      uint32_t* physical) {
    std::lock_guard lock(machine_.machineLock());
    if (size == 0) return 0;
    Mmu& mmu = machine_.mmu();
    const uint32_t pages = roundUp(size, kPage) / kPage;
    if (pages > pagesLeft()) return 0;
    uint32_t align = 1;
    // Only a mask that is one less than a power of two and at least a page long raises the
    // alignment. With 4 KiB pages, 0xFFFF gives 0x10000 / 0x1000 = 16 pages.
    if (alignmentMask >= kPage && ((alignmentMask + 1) & alignmentMask) == 0)
        align = (alignmentMask + 1) / kPage;
    const uint32_t pa = mmu.allocPages(pages, align);
    if (!pa) return 0;
    const uint32_t base = reserve(0, pages * kPage, true);
    const bool cached = !(protect & PAGE_NOCACHE);
    if (!base || !mmu.mapRange(base, pa, pages, cached, cached)) {
        // Undoes both steps; base is 0 when no address range was found, and then only the pages go
        // back.
        if (base) reservations_.erase(base);
        mmu.freePages(pa, pages);
        return 0;
    }
    Reservation& r = reservations_.at(base);
    // owned stays false, because freePhysMem returns the block as a whole from physAllocs_.
    // Filling pa makes the pages count as committed, for instance in lockPages.
    for (uint32_t i = 0; i < pages; i++)
        r.pa[i] = pa + i * kPage;
    physAllocs_[base] = {pa, pages};
    pagesInUse_ += pages;
    if (physical) *physical = pa;
    return base;
}

bool MemoryServices::freePhysMem(uint32_t address) {
    std::lock_guard lock(machine_.machineLock());
    const uint32_t va = slotZero(address);
    auto it = physAllocs_.find(va);
    if (it == physAllocs_.end()) return false;
    // Copies the pair, so the values remain usable after the entry is erased.
    const auto [pa, pages] = it->second;
    machine_.mmu().unmapRange(va, pages);
    machine_.mmu().freePages(pa, pages);
    reservations_.erase(va);
    physAllocs_.erase(it);
    pagesInUse_ -= pages;
    return true;
}

size_t MemoryServices::reservationCount() const {
    std::lock_guard lock(machine_.machineLock());
    return reservations_.size();
}

uint32_t MemoryServices::pagesInUse() const {
    std::lock_guard lock(machine_.machineLock());
    return pagesInUse_;
}

uint64_t MemoryServices::reservedBytes() const {
    std::lock_guard lock(machine_.machineLock());
    uint64_t total = 0;
    // Counts whole reservations, fixed ones included, however little of them is committed.
    for (const auto& [base, r] : reservations_)
        total += r.size;
    return total;
}

uint32_t MemoryServices::frameBufferAddress() {
    std::lock_guard lock(machine_.machineLock());
    // Mapped on first use and kept from then on. A failure is not remembered, so the next call
    // tries again.
    if (frameBufferVa_) return frameBufferVa_;
    Mmu& mmu = machine_.mmu();
    const uint32_t pages = mmu.frameBufferPages();
    if (!pages) return 0;
    const uint32_t base = reserve(0, pages * kPage, true);
    if (!base) return 0;
    // Write-combined, as display drivers map their frame buffers.
    if (!mmu.mapRange(base, mmu.frameBufferPhys(), pages, false, true)) {
        reservations_.erase(base);
        return 0;
    }
    // Recorded as not owned and not charged to pagesInUse_, since these pages do not come from the
    // allocator.
    Reservation& r = reservations_.at(base);
    for (uint32_t i = 0; i < pages; i++)
        r.pa[i] = mmu.frameBufferPhys() + i * kPage;
    // The mapping works in whole pages, so the frame buffer's offset within its first page is
    // added back to the address.
    const uint32_t offset =
        u32(machine_.profile().value("screen", nlohmann::json::object()), "framebuffer", 0) &
        (kPage - 1);
    // Unlike virtualAlloc, this returns an address in the program's own slot, not its slot-zero
    // alias.
    frameBufferVa_ = mmu.programSlotBase() | (base + offset);
    return frameBufferVa_;
}

} // namespace sim
