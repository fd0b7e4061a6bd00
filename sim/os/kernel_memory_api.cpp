// Windows CE memory services (platform/wince/kernel.h) of the simulated
// handheld: virtual and physical memory, the memory status and the object
// store's size. Every call serves Handheld::current() and fails cleanly
// without one.
#include <algorithm>
#include <cstring>

#include "platform/wince/kernel.h"
#include "sim/handheld.h"
#include "sim/os/kernel.h"
#include "sim/os/memdiv.h"

// --- Virtual and physical memory -------------------------------------------

DWORD VirtualAlloc(DWORD address, DWORD size, DWORD allocationType, DWORD protect) {
    auto* m = sim::Handheld::current();
    return m ? m->kernel().virtualAlloc(address, size, allocationType, protect) : 0;
}

BOOL VirtualCopy(DWORD dest, DWORD source, DWORD size, DWORD protect) {
    auto* m = sim::Handheld::current();
    return m && m->kernel().virtualCopy(dest, source, size, protect) ? TRUE : FALSE;
}

BOOL VirtualFree(DWORD address, DWORD size, DWORD freeType) {
    auto* m = sim::Handheld::current();
    return m && m->kernel().virtualFree(address, size, freeType) ? TRUE : FALSE;
}

DWORD AllocPhysMem(DWORD size, DWORD protect, DWORD alignmentMask, DWORD flags, ULONG* physical) {
    auto* m = sim::Handheld::current();
    return m ? m->kernel().allocPhysMem(size, protect, alignmentMask, physical) : 0;
}

BOOL FreePhysMem(DWORD address) {
    auto* m = sim::Handheld::current();
    return m && m->kernel().freePhysMem(address) ? TRUE : FALSE;
}

// Nothing of the simulated system is paged: all RAM the allocator has is
// free for physical allocations already.
void ForcePageout() {}

// --- Memory status ----------------------------------------------------------

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    std::memset(status, 0, sizeof *status);
    status->dwLength = sizeof *status;
    auto* m = sim::Handheld::current();
    if (!m) return;
    const sim::MemoryDivision::Figures mem = m->memoryDivision().figures();
    status->dwTotalPhys = mem.totalPhys;
    const uint32_t held = m->kernel().pagesInUse() * 4096;
    status->dwAvailPhys = mem.availPhys;
    status->dwAvailPhys -= std::min(status->dwAvailPhys, held);
    if (status->dwTotalPhys)
        status->dwMemoryLoad = DWORD(
            uint64_t(status->dwTotalPhys - std::min(status->dwAvailPhys, status->dwTotalPhys)) *
            100 / status->dwTotalPhys);
    status->dwTotalVirtual = 0x02000000; // one process slot
    const uint64_t reserved = m->kernel().reservedBytes() + sim::Kernel::kReserveStart;
    status->dwAvailVirtual = DWORD(reserved < 0x02000000 ? 0x02000000 - reserved : 0);
}

BOOL GetStoreInformation(STORE_INFORMATION* info) {
    auto* m = sim::Handheld::current();
    if (!m || !info) return FALSE;
    const sim::MemoryDivision::Figures mem = m->memoryDivision().figures();
    info->dwStoreSize = mem.storeSize;
    info->dwFreeSize = mem.storeFree;
    return TRUE;
}
