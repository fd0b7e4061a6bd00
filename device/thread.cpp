// Threads, locks and the steady clock (platform/thread.h) on the handheld:
// the system's threads, critical sections and events, and its tick count.
// Every thread of the program, whether made here or by a CreateThread of
// the program, starts on an 8-byte aligned stack with a thread-local block
// of its own.
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "device/runtime.h"
#include "platform/thread.h"

// --- CreateThread ------------------------------------------------------------------

namespace {

struct ThreadStart {
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

} // namespace

HANDLE CreateThread(void* attributes, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId) {
    if (!start) return nullptr;
    auto* record = static_cast<ThreadStart*>(device::rawAlloc(sizeof(ThreadStart)));
    if (!record) return nullptr;
    record->start = start;
    record->parameter = parameter;
    HANDLE thread =
        os::CreateThread(attributes, stackSize, deviceThreadEntry, record, flags, threadId);
    if (!thread) device::rawFree(record);
    return thread;
}

// The new thread, on its aligned stack (start.S). An exception that leaves
// the thread's routine ends the thread, not the program.
DWORD deviceThreadMain(void* parameter) {
    const ThreadStart start = *static_cast<ThreadStart*>(parameter);
    device::rawFree(parameter);
    void* block = device::newThreadBlock();
    if (!block || !device::useThreadBlock(block)) {
        device::freeThreadBlock(block);
        return 0;
    }
    DWORD result = 0;
    try {
        result = start.start(start.parameter);
    } catch (...) {
    }
    device::useThreadBlock(nullptr);
    device::freeThreadBlock(block);
    return result;
}

namespace plat {

namespace {

// States of a lock's native object.
constexpr uint32_t kUnmade = 0, kMaking = 1, kMade = 2;

// What a condition variable holds: the threads waiting on it, in the order
// they came, each with an event of its own.
struct Waiter {
    HANDLE event;
    Waiter* next;
};
struct Condition {
    CRITICAL_SECTION section; // over the list
    Waiter* first;
    Waiter* last;
};

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(NativeStorage));
static_assert(sizeof(Condition) <= sizeof(NativeStorage));

template <class Native> Native* native(NativeStorage& storage) {
    return std::launder(reinterpret_cast<Native*>(storage.bytes));
}

// The native object, made by the first thread that needs it: make(storage)
// constructs it.
template <class Native, class Make>
Native& made(std::atomic<uint32_t>& state, NativeStorage& storage, Make make) {
    if (state.load(std::memory_order_acquire) != kMade) {
        uint32_t expected = kUnmade;
        if (state.compare_exchange_strong(expected, kMaking, std::memory_order_acq_rel)) {
            make(storage.bytes);
            state.store(kMade, std::memory_order_release);
        } else {
            while (state.load(std::memory_order_acquire) != kMade)
                Sleep(0);
        }
    }
    return *native<Native>(storage);
}

CRITICAL_SECTION& section(std::atomic<uint32_t>& state, NativeStorage& storage) {
    return made<CRITICAL_SECTION>(state, storage, [](unsigned char* at) {
        InitializeCriticalSection(new (at) CRITICAL_SECTION{});
    });
}

Condition& condition(std::atomic<uint32_t>& state, NativeStorage& storage) {
    return made<Condition>(state, storage, [](unsigned char* at) {
        InitializeCriticalSection(&(new (at) Condition{})->section);
    });
}

void deleteSection(std::atomic<uint32_t>& state, NativeStorage& storage) {
    if (state.load(std::memory_order_acquire) == kMade)
        DeleteCriticalSection(native<CRITICAL_SECTION>(storage));
}

void deleteCondition(std::atomic<uint32_t>& state, NativeStorage& storage) {
    if (state.load(std::memory_order_acquire) == kMade)
        DeleteCriticalSection(&native<Condition>(storage)->section);
}

// Waits for a notification, at most timeout milliseconds (INFINITE: no
// limit). The caller's lock is let go while the thread waits.
void waitOn(Condition& c, Lock<Mutex>& lock, DWORD timeout) {
    Waiter self{CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr};
    if (!self.event) {
        // No event to wait on: a short sleep, which a waiter must allow for
        // anyway (its condition is checked again).
        lock.unlock();
        Sleep(timeout < 10 ? timeout : 10);
        lock.lock();
        return;
    }
    EnterCriticalSection(&c.section);
    if (c.last)
        c.last->next = &self;
    else
        c.first = &self;
    c.last = &self;
    LeaveCriticalSection(&c.section);

    lock.unlock();
    WaitForSingleObject(self.event, timeout);

    // Off the list if no notification took it off; a notifier sets the event
    // while it holds the list, so the event is not closed under it.
    EnterCriticalSection(&c.section);
    Waiter* previous = nullptr;
    for (Waiter* w = c.first; w; previous = w, w = w->next) {
        if (w != &self) continue;
        if (previous)
            previous->next = w->next;
        else
            c.first = w->next;
        if (c.last == w) c.last = previous;
        break;
    }
    LeaveCriticalSection(&c.section);
    CloseHandle(self.event);
    lock.lock();
}

// Wakes the first waiter (all: every one).
void wake(Condition& c, bool all) {
    EnterCriticalSection(&c.section);
    do {
        Waiter* w = c.first;
        if (!w) break;
        c.first = w->next;
        if (!c.first) c.last = nullptr;
        EventModify(w->event, EVENT_SET);
    } while (all);
    LeaveCriticalSection(&c.section);
}

// The tick count as a 64-bit number of milliseconds: the 32-bit count wraps
// after 49 days.
uint64_t milliseconds() {
    static uint32_t last = 0;
    static uint64_t wraps = 0;
    EnterCriticalSection(&device::runtimeLock());
    const uint32_t now = GetTickCount();
    if (now < last) wraps += uint64_t(1) << 32;
    last = now;
    const uint64_t ms = wraps + now;
    LeaveCriticalSection(&device::runtimeLock());
    return ms;
}

ThreadId nextThreadId() {
    static ThreadId next = 1;
    EnterCriticalSection(&device::runtimeLock());
    const ThreadId id = next++;
    LeaveCriticalSection(&device::runtimeLock());
    return id;
}

// A Thread's routine: the body it was given, on the heap until it is done.
// An exception that leaves the body ends the program, as a thread of the
// C++ library would.
DWORD runBody(LPVOID parameter) noexcept {
    const std::unique_ptr<std::function<void()>> body(
        static_cast<std::function<void()>*>(parameter));
    (*body)();
    return 0;
}

} // namespace

Mutex::~Mutex() {
    deleteSection(state_, native_);
}
void Mutex::lock() {
    EnterCriticalSection(&section(state_, native_));
}
void Mutex::unlock() {
    LeaveCriticalSection(&section(state_, native_));
}

RecursiveMutex::~RecursiveMutex() {
    deleteSection(state_, native_);
}
void RecursiveMutex::lock() {
    EnterCriticalSection(&section(state_, native_));
}
void RecursiveMutex::unlock() {
    LeaveCriticalSection(&section(state_, native_));
}

SteadyClock::time_point SteadyClock::now() noexcept {
    return time_point(std::chrono::milliseconds(milliseconds()));
}

CondVar::~CondVar() {
    deleteCondition(state_, native_);
}

void CondVar::wait(Lock<Mutex>& lock) {
    waitOn(condition(state_, native_), lock, INFINITE);
}

void CondVar::waitUntil(Lock<Mutex>& lock, SteadyClock::time_point until) {
    const auto left = until - SteadyClock::now();
    if (left <= SteadyClock::duration::zero()) {
        // Time is up: the lock is still let go once, as a wait would.
        lock.unlock();
        lock.lock();
        return;
    }
    // Whole milliseconds, rounded up so that the wait does not end early.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    const DWORD timeout = ms >= int64_t(INFINITE) ? INFINITE - 1 : DWORD(ms);
    waitOn(condition(state_, native_), lock, timeout);
}

void CondVar::notifyOne() {
    wake(condition(state_, native_), false);
}
void CondVar::notifyAll() {
    wake(condition(state_, native_), true);
}

Thread::Thread(std::function<void()> body) {
    auto* copy = new std::function<void()>(std::move(body));
    native_ = CreateThread(nullptr, 0, runBody, copy, 0, nullptr);
    if (!native_) {
        delete copy;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "CreateThread");
    }
}

void Thread::join() {
    WaitForSingleObject(native_, INFINITE);
    CloseHandle(native_);
    native_ = nullptr;
}

ThreadId currentThreadId() {
    thread_local const ThreadId id = nextThreadId();
    return id;
}

} // namespace plat
