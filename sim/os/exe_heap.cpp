#include <cstring>
#include <vector>

#include "platform/wince/kernel.h"
#include "sim/os/exe_process.h"
#include "sim/os/kernel.h"

namespace sim {

namespace {

constexpr uint32_t kReservation = 16u << 20;
constexpr uint32_t kCommitStep = 0x10000;
constexpr uint32_t kAlignment = 8;

} // namespace

bool GuestHeap::grow(uint32_t bytes) {
    Kernel& kernel = machine_.kernel();
    if (!base_) {
        for (uint32_t size = kReservation; size >= kCommitStep && !base_; size /= 2) {
            base_ = kernel.virtualAlloc(0, size, MEM_RESERVE, PAGE_READWRITE);
            if (base_) reserved_ = size;
        }
        if (!base_) return false;
        top_ = base_;
    }
    const uint32_t need = (bytes + kCommitStep - 1) / kCommitStep * kCommitStep;
    if (uint64_t(committed_) + need > reserved_) return false;
    if (!kernel.virtualAlloc(base_ + committed_, need, MEM_COMMIT, PAGE_READWRITE)) return false;
    committed_ += need;
    return true;
}

uint32_t GuestHeap::allocate(uint32_t bytes, bool zero) {
    std::lock_guard lock(lock_);
    const uint32_t size =
        std::max<uint32_t>(kAlignment, (bytes + kAlignment - 1) & ~(kAlignment - 1));
    if (size < bytes) return 0;
    uint32_t va = 0;
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < size) continue;
        va = it->first;
        const uint32_t rest = it->second - size;
        free_.erase(it);
        if (rest) free_[va + size] = rest;
        break;
    }
    bool fresh = false;
    if (!va) {
        if (uint64_t(top_ - base_) + size > committed_ && !grow(top_ - base_ + size - committed_))
            return 0;
        va = top_;
        top_ += size;
        fresh = true; // committed pages come zero-filled
    }
    used_[va] = size;
    if (zero && !fresh) {
        const std::vector<uint8_t> zeros(size, 0);
        GuestMemory(machine_).write(va, zeros.data(), size);
    }
    return va;
}

bool GuestHeap::release(uint32_t va) {
    std::lock_guard lock(lock_);
    auto it = used_.find(va);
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
        if (prev->first + prev->second == va) {
            prev->second += size;
            return true;
        }
    }
    free_[va] = size;
    return true;
}

} // namespace sim
