// Kernel objects of the simulated handheld (platform/wince/kernel.h):
// critical sections, events and waits, thread-local slots, the calling
// thread's last error and the process heap. A section and an event are host
// objects named by a handle; a thread of the program is a host thread, so a
// wait blocks its host thread. Timeouts are the host's time, as the Linux
// build's own waits are; a wait that runs out has let at least as much of
// the handheld's time pass (the fast clock is moved on), so that a program
// that measures its waits with the tick count sees them end.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "platform/wince/kernel.h"
#include "sim/handheld.h"
#include "sim/hw/clock.h"
#include "sim/os/kernel.h"
#include "sim/os/objects.h"
#include "sim/os/store_files.h"

namespace {

constexpr DWORD kErrorInvalidHandle = 6;
constexpr DWORD kTlsSlots = 64;

struct Section {
    std::recursive_mutex lock;
    DWORD owner = 0;
    DWORD depth = 0;
};

struct Event {
    std::mutex lock;
    std::condition_variable changed;
    bool manualReset = false;
    bool signalled = false;
    uint64_t pulses = 0;
};

std::mutex tableLock;
std::map<DWORD, std::shared_ptr<Section>> sections;
DWORD nextSection = 1;
std::map<uintptr_t, std::shared_ptr<Event>> events;
std::map<uintptr_t, uintptr_t> threadEnds; // thread handle -> event handle

std::atomic<DWORD> nextThreadNumber{1};
std::atomic<DWORD> nextTlsSlot{0};
thread_local DWORD lastError = 0;
thread_local DWORD threadNumber = 0;
thread_local LPVOID tlsValues[kTlsSlots] = {};

// A number that names the calling thread as a section's owner.
DWORD self() {
    if (!threadNumber) threadNumber = nextThreadNumber.fetch_add(1);
    return threadNumber;
}

std::shared_ptr<Section> sectionOf(const CRITICAL_SECTION* s) {
    if (!s) return nullptr;
    std::lock_guard lock(tableLock);
    auto it = sections.find(s->hCrit);
    return it == sections.end() ? nullptr : it->second;
}

std::shared_ptr<Event> eventOf(HANDLE h) {
    std::lock_guard lock(tableLock);
    uintptr_t key = reinterpret_cast<uintptr_t>(h);
    if (auto t = threadEnds.find(key); t != threadEnds.end()) key = t->second;
    auto it = events.find(key);
    return it == events.end() ? nullptr : it->second;
}

} // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    if (!section) return;
    std::lock_guard lock(tableLock);
    const DWORD handle = nextSection++;
    sections[handle] = std::make_shared<Section>();
    *section = CRITICAL_SECTION{0, 0, handle, 0, 0};
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
    if (!section) return;
    std::lock_guard lock(tableLock);
    sections.erase(section->hCrit);
    section->hCrit = 0;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
    std::shared_ptr<Section> s = sectionOf(section);
    if (!s) return;
    if (!s->lock.try_lock()) {
        section->dwContentions++;
        s->lock.lock();
    }
    s->owner = self();
    s->depth++;
    section->LockCount = s->depth;
    section->OwnerThread = s->owner;
}

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    std::shared_ptr<Section> s = sectionOf(section);
    if (!s || !s->lock.try_lock()) return FALSE;
    s->owner = self();
    s->depth++;
    section->LockCount = s->depth;
    section->OwnerThread = s->owner;
    return TRUE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
    std::shared_ptr<Section> s = sectionOf(section);
    // Only the owner can leave a section.
    if (!s || s->owner != self() || s->depth == 0) return;
    s->depth--;
    section->LockCount = s->depth;
    if (s->depth == 0) {
        s->owner = 0;
        section->OwnerThread = 0;
    }
    s->lock.unlock();
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR) {
    sim::Handheld* m = sim::Handheld::current();
    if (!m) return nullptr;
    auto event = std::make_shared<Event>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    auto key = std::make_shared<uintptr_t>(0);
    HANDLE handle = m->kernel().registerHandle([key] {
        std::lock_guard lock(tableLock);
        events.erase(*key);
    });
    std::lock_guard lock(tableLock);
    *key = reinterpret_cast<uintptr_t>(handle);
    events[*key] = event;
    return handle;
}

BOOL EventModify(HANDLE handle, DWORD function) {
    std::shared_ptr<Event> e = eventOf(handle);
    if (!e || function < EVENT_PULSE || function > EVENT_SET) {
        lastError = kErrorInvalidHandle;
        return FALSE;
    }
    std::lock_guard lock(e->lock);
    if (function == EVENT_RESET) {
        e->signalled = false;
    } else if (function == EVENT_SET) {
        e->signalled = true;
        e->changed.notify_all();
    } else {
        // A pulse releases the threads waiting now and leaves it reset.
        e->pulses++;
        e->signalled = false;
        e->changed.notify_all();
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<Event> e = eventOf(handle);
    if (!e) {
        lastError = kErrorInvalidHandle;
        return WAIT_FAILED;
    }
    std::unique_lock lock(e->lock);
    const uint64_t pulses = e->pulses;
    auto ready = [&] { return e->signalled || e->pulses != pulses; };
    if (milliseconds == INFINITE) {
        e->changed.wait(lock, ready);
    } else {
        sim::Handheld* m = sim::Handheld::current();
        if (m && m->clock().mode() != sim::ClockMode::Fast) m = nullptr;
        const uint64_t until = m ? m->clock().nowNs() + uint64_t(milliseconds) * 1000000 : 0;
        if (!e->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
            lock.unlock();
            if (m) {
                const uint64_t now = m->clock().nowNs();
                if (now < until) m->clock().advanceNs(until - now);
            }
            return WAIT_TIMEOUT;
        }
    }
    if (e->signalled && !e->manualReset) e->signalled = false;
    return WAIT_OBJECT_0;
}

DWORD TlsAlloc() {
    const DWORD slot = nextTlsSlot.fetch_add(1);
    return slot < kTlsSlots ? slot : TLS_OUT_OF_INDEXES;
}

LPVOID TlsGetValue(DWORD slot) {
    if (slot >= kTlsSlots || slot >= nextTlsSlot) {
        lastError = 87; // ERROR_INVALID_PARAMETER
        return nullptr;
    }
    lastError = 0;
    return tlsValues[slot];
}

BOOL TlsSetValue(DWORD slot, LPVOID value) {
    if (slot >= kTlsSlots || slot >= nextTlsSlot) return FALSE;
    tlsValues[slot] = value;
    return TRUE;
}

DWORD GetLastError() {
    return lastError;
}

LPVOID LocalAlloc(UINT flags, UINT bytes) {
    void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                      : std::malloc(bytes ? bytes : 1);
    return p;
}

LPVOID LocalFree(LPVOID memory) {
    std::free(memory);
    return nullptr;
}

namespace sim {

void setLastError(DWORD error) {
    lastError = error;
}

void setThreadEndEvent(HANDLE thread, HANDLE event) {
    std::lock_guard lock(tableLock);
    threadEnds[reinterpret_cast<uintptr_t>(thread)] = reinterpret_cast<uintptr_t>(event);
}

} // namespace sim
