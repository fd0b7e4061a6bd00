/*
 * Holds the figures for how RAM is split between the object store and program memory, read once
 * from the profile and changed only by setStorePages. Readers get a copy of the whole set under
 * lock_, so they never see a half-made change. The page budget of MemoryServices is separate and
 * is not touched here.
 */
#include "sim/os/memdiv.h"

#include "platform/wince/process.h"
#include "sim/profile.h"

namespace sim {

MemoryDivision::MemoryDivision(Handheld& machine) {
    static const nlohmann::json none = nlohmann::json::object();
    auto it = machine.profile().find("memory");
    const nlohmann::json& m = it != machine.profile().end() && it->is_object() ? *it : none;
    f_.totalPhys = u32(m, "totalPhys", 0);
    f_.availPhys = u32(m, "availPhys", 0);
    f_.storeSize = u32(m, "storeSize", 0);
    f_.storeFree = u32(m, "storeFree", 0);
    f_.pageSize = u32(m, "pageSize", 4096);
    // A zero page size would make the two divisions below fail.
    if (f_.pageSize == 0) f_.pageSize = 4096;
    f_.storePages = u32(m, "divisionStorePages", f_.storeSize / f_.pageSize);
    f_.ramPages = u32(m, "divisionRamPages", f_.totalPhys / f_.pageSize);
}

MemoryDivision::Figures MemoryDivision::figures() const {
    std::lock_guard lock(lock_);
    return f_;
}

uint32_t MemoryDivision::setStorePages(uint32_t storePages, int64_t* ramPagesGained) {
    std::lock_guard lock(lock_);
    if (ramPagesGained) *ramPagesGained = 0;
    const uint64_t all = uint64_t(f_.storePages) + f_.ramPages;
    // Bytes the store's files occupy; the new size must still hold them. With 4096-byte pages, a
    // store of 100 pages with 40 free can shrink to 60 pages but not to 59. At 60, gained is 40
    // and storeFree becomes 0.
    const uint64_t used = f_.storeSize - std::min(f_.storeFree, f_.storeSize);
    const uint64_t size = uint64_t(storePages) * f_.pageSize;
    if (storePages > all || size < used || size > 0xFFFFFFFFu) return SYSMEM_FAILED;
    const int64_t gained = int64_t(f_.storePages) - int64_t(storePages);
    const int64_t bytes = gained * f_.pageSize;
    // Checked in 64 bits before any field is written, because the profile's byte figures need not
    // agree with its page counts.
    const int64_t total = int64_t(f_.totalPhys) + bytes, avail = int64_t(f_.availPhys) + bytes;
    if (total < 0 || total > 0xFFFFFFFFll || avail < 0 || avail > 0xFFFFFFFFll)
        return SYSMEM_FAILED;
    f_.storePages = storePages;
    f_.ramPages = uint32_t(all - storePages);
    f_.storeFree = uint32_t(size - used);
    f_.storeSize = uint32_t(size);
    f_.totalPhys = uint32_t(total);
    f_.availPhys = uint32_t(avail);
    if (ramPagesGained) *ramPagesGained = gained;
    return SYSMEM_CHANGED;
}

} // namespace sim
