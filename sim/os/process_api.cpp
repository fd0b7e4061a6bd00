// Processes, tool-help snapshots, the memory division and pages of physical
// memory (platform/wince/process.h, platform/wince/toolhelp.h) of the
// simulated handheld. Every call serves Handheld::current() and fails
// cleanly without one.
#include "platform/wince/process.h"
#include "platform/wince/toolhelp.h"
#include "sim/handheld.h"
#include "sim/os/kernel.h"
#include "sim/os/memdiv.h"
#include "sim/os/processes.h"

namespace {

// Asked anew on each call and not kept, so a service acts on the handheld current at that moment.
sim::Handheld* machine() {
    return sim::Handheld::current();
}

} // namespace

// --- Processes ------------------------------------------------------------------

HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId) {
    auto* m = machine();
    return m ? m->processes().open(processId) : nullptr;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto* m = machine();
    // && binds tighter than ?:, so without a machine this short-circuits to FALSE before
    // processes() is reached. The wrappers below use the same form.
    return m && m->processes().terminate(process) ? TRUE : FALSE;
}

DWORD GetCurrentProcessId() {
    auto* m = machine();
    // 0 stands for two cases: no current machine, and a profile that lists no process in the
    // program's slot.
    return m ? m->processes().programPid() : 0;
}

// --- Tool-help snapshots ----------------------------------------------------------

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
    auto* m = machine();
    // Only the calling process's modules are known: another process's module
    // list cannot be taken.
    if (!m) return INVALID_HANDLE_VALUE;
    // A processId of 0 means the caller, so 0 and the program's own pid both pass. The test
    // applies only when modules are asked for; a plain process snapshot accepts any processId.
    if ((flags & TH32CS_SNAPMODULE) && processId != 0 && processId != m->processes().programPid())
        return INVALID_HANDLE_VALUE;
    return m->processes().snapshot(flags);
}

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) {
    auto* m = machine();
    // true rewinds the snapshot's cursor, so a walk can be restarted on the same handle;
    // Process32Next passes false and goes on from there.
    return m && m->processes().processEntry(snapshot, true, entry) ? TRUE : FALSE;
}

BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) {
    auto* m = machine();
    return m && m->processes().processEntry(snapshot, false, entry) ? TRUE : FALSE;
}

BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry) {
    auto* m = machine();
    return m && m->processes().moduleEntry(snapshot, true, entry) ? TRUE : FALSE;
}

BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry) {
    auto* m = machine();
    return m && m->processes().moduleEntry(snapshot, false, entry) ? TRUE : FALSE;
}

BOOL CloseToolhelp32Snapshot(HANDLE snapshot) {
    auto* m = machine();
    return m && m->processes().closeSnapshot(snapshot) ? TRUE : FALSE;
}

// --- Memory division ------------------------------------------------------------

BOOL GetSystemMemoryDivision(DWORD* storePages, DWORD* ramPages, DWORD* pageSize) {
    auto* m = machine();
    // All three pointers are checked before the first write, so a failed call leaves the caller's
    // variables untouched.
    if (!m || !storePages || !ramPages || !pageSize) return FALSE;
    const sim::MemoryDivision::Figures f = m->memoryDivision().figures();
    *storePages = f.storePages;
    *ramPages = f.ramPages;
    *pageSize = f.pageSize;
    return TRUE;
}

DWORD SetSystemMemoryDivision(DWORD storePages) {
    auto* m = machine();
    if (!m) return SYSMEM_FAILED;
    int64_t gained = 0;
    const DWORD r = m->memoryDivision().setStorePages(storePages, &gained);
    // gained is signed: negative when program memory shrinks. The kernel's page budget has to
    // follow the new division, or allocations would still be measured against the old one.
    if (r == SYSMEM_CHANGED) m->kernel().adjustPageBudget(gained);
    return r;
}

// --- Pages of physical memory ---------------------------------------------------

BOOL LockPages(DWORD address, DWORD size, DWORD pageArray, int options) {
    auto* m = machine();
    // pageArray is a device address, not a host pointer; the kernel stores the frame numbers in
    // the program's memory, and 0 asks for none.
    return m && m->kernel().lockPages(address, size, pageArray) ? TRUE : FALSE;
}

BOOL UnlockPages(DWORD address, DWORD size) {
    auto* m = machine();
    return m && m->kernel().unlockPages(address, size) ? TRUE : FALSE;
}

BOOL GetKPhys(DWORD pageArray, ULONG count) {
    auto* m = machine();
    return m && m->kernel().getKPhys(pageArray, count) ? TRUE : FALSE;
}

BOOL GiveKPhys(DWORD pageArray, ULONG count) {
    auto* m = machine();
    return m && m->kernel().giveKPhys(pageArray, count) ? TRUE : FALSE;
}
