// Windows CE thread services (platform/wince/kernel.h) of the simulated
// handheld: kernel mode and process permissions per thread, threads and
// their handles, priorities. Every call serves Handheld::current() and fails
// cleanly without one.
#include <atomic>

#include "platform/wince/kernel.h"
#include "sim/handheld.h"
#include "sim/os/kernel.h"
#include "sim/os/processes.h"

namespace {

std::atomic<DWORD> nextThreadId{0x1000};

} // namespace

// --- Kernel mode and process permissions -----------------------------------

BOOL SetKMode(BOOL kernelMode) {
    auto* m = sim::Handheld::current();
    if (!m) return FALSE;
    const bool old = m->kernel().kernelMode();
    m->kernel().setKernelMode(kernelMode != FALSE);
    return old ? TRUE : FALSE;
}

DWORD SetProcPermissions(DWORD permissions) {
    auto* m = sim::Handheld::current();
    if (!m) return 0;
    const DWORD old = m->kernel().permissions();
    m->kernel().setPermissions(permissions);
    return old;
}

DWORD GetCurrentPermissions() {
    auto* m = sim::Handheld::current();
    return m ? m->kernel().permissions() : 0;
}

// --- Threads ------------------------------------------------------------------

HANDLE CreateThread(void* attributes, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId) {
    auto* m = sim::Handheld::current();
    if (!m || !start) return nullptr;
    const DWORD id = nextThreadId.fetch_add(4);
    m->kernel().startThread([start, parameter] { start(parameter); });
    if (threadId) *threadId = id;
    return m->kernel().registerHandle(nullptr);
}

BOOL CloseHandle(HANDLE handle) {
    auto* m = sim::Handheld::current();
    if (!m) return FALSE;
    // Process handles are the pids themselves (process_api.cpp).
    return m->kernel().closeHandle(handle) || m->processes().close(handle) ? TRUE : FALSE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto* m = sim::Handheld::current();
    // The calling thread only: the handles of created threads carry no
    // thread state here.
    if (!m || thread != GetCurrentThread()) return FALSE;
    if (priority < 0 || priority > 7) return FALSE;
    m->kernel().setThreadPriority(priority);
    return TRUE;
}
