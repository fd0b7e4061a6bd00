/*
 * Hands out blocks of guest address space from regions that it maps on demand. Two maps from
 * address to size, free_ and used_, hold the whole bookkeeping on the host side, so no block
 * headers lie in guest memory. An allocation takes the first free block that is large enough and
 * maps a new region when there is none; a release joins the block with its free neighbours. Both
 * hold lock_, and grow, called with it held, takes the machine lock after it.
 */
#include <cstring>
#include <vector>

#include "platform/wince/kernel.h"
#include "sim/hw/bus.h"
#include "sim/hw/cpu.h"
#include "sim/hw/cpu/core.h"
#include "sim/hw/mmu.h"
#include "sim/os/exe_process.h"
#include "sim/os/kernel.h"

namespace sim {

namespace {

constexpr uint32_t kRegion = 0x100000;
constexpr uint32_t kGranule = 0x10000;
constexpr uint32_t kAlignment = 8;

} // namespace

// A region of at least bytes below the lowest one (or the top of the
// reservation area): a range the kernel could reserve (so no reservation
// and no mapped page lies in it), mapped with fresh pages.
bool GuestHeap::grow(uint32_t bytes) {
    // Rounded up to 64 KB and at least 1 MB: 0x100001 bytes become 0x110000. Near 4 GB the sum
    // wraps to a small size, which the next line refuses.
    const uint32_t size = std::max(kRegion, (bytes + kGranule - 1) / kGranule * kGranule);
    if (size < bytes) return false;
    std::lock_guard machineLock(machine_.machineLock());
    Kernel& kernel = machine_.kernel();
    Mmu& mmu = machine_.mmu();
    uint32_t top = lowest_ ? lowest_ : Kernel::kReserveEnd;
    for (; top >= Kernel::kReserveStart + size; top -= kGranule) {
        const uint32_t base = top - size;
        // The reservation is only a probe: it succeeds at exactly base when the range is free, and
        // is released again before the pages are mapped.
        if (kernel.virtualAlloc(base, size, MEM_RESERVE, PAGE_READWRITE) != base) continue;
        kernel.virtualFree(base, 0, MEM_RELEASE);
        const uint32_t pages = size / Mmu::kPageSize;
        const uint32_t pa = mmu.allocPages(pages);
        if (!pa) return false;
        if (uint8_t* host = machine_.bus().hostPointer(pa, size)) std::memset(host, 0, size);
        if (!mmu.mapRange(base, pa, pages, true, true)) {
            mmu.freePages(pa, pages);
            return false;
        }
        // The CPU core's mirror must learn of the new mapping before the guest uses the range.
        machine_.cpu().core().mirror.onMappingChanged(base, size);
        lowest_ = base;
        free_[base] = size;
        return true;
    }
    return false;
}

uint32_t GuestHeap::allocate(uint32_t bytes, bool zero) {
    std::lock_guard lock(lock_);
    // Rounded up to 8: 13 bytes take 16, and 0 bytes take 8. A size that wraps is refused below.
    const uint32_t size =
        std::max<uint32_t>(kAlignment, (bytes + kAlignment - 1) & ~(kAlignment - 1));
    if (size < bytes) return 0;
    // The second pass searches again after grow has added a region that holds at least size bytes.
    for (int attempt = 0; attempt < 2; attempt++) {
        for (auto it = free_.begin(); it != free_.end(); ++it) {
            if (it->second < size) continue;
            const uint32_t va = it->first;
            const uint32_t rest = it->second - size;
            free_.erase(it);
            if (rest) free_[va + size] = rest;
            used_[va] = size;
            // A reused block still holds its former content, so zeroing is done on each request
            // for it.
            if (zero) {
                const std::vector<uint8_t> zeros(size, 0);
                GuestMemory(machine_).write(va, zeros.data(), size);
            }
            return va;
        }
        if (!grow(size)) return 0;
    }
    return 0;
}

bool GuestHeap::release(uint32_t va) {
    std::lock_guard lock(lock_);
    auto it = used_.find(va);
    // Only the exact start of a block in use is accepted; a second release of the same address
    // returns false.
    if (it == used_.end()) return false;
    uint32_t size = it->second;
    used_.erase(it);
    // Merged with the free neighbours on both sides.
    auto next = free_.find(va + size);
    if (next != free_.end()) {
        size += next->second;
        free_.erase(next);
    }
    auto after = free_.lower_bound(va);
    if (after != free_.begin()) {
        auto prev = std::prev(after);
        // With free blocks at 0x1000 (0x10 bytes) and 0x1020 (0x20), releasing 0x1010 (0x10)
        // leaves one block at 0x1000 of 0x40 bytes.
        if (prev->first + prev->second == va) {
            prev->second += size;
            return true;
        }
    }
    free_[va] = size;
    return true;
}

} // namespace sim
