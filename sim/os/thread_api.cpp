// Threads, locks and the steady clock (platform/thread.h) on the simulated
// handheld: the host's own threads, mutexes and clock.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>

#include "platform/thread.h"

namespace plat {

namespace {

// States of a lock's native object.
constexpr uint32_t kUnmade = 0, kMaking = 1, kMade = 2;

// The native objects are built inside the storage that the platform's lock types carry, so each
// must fit there.
static_assert(sizeof(std::mutex) <= sizeof(NativeStorage));
static_assert(sizeof(std::recursive_mutex) <= sizeof(NativeStorage));
static_assert(sizeof(std::condition_variable) <= sizeof(NativeStorage));

// The native object, made by the first thread that needs it.
template <class Native> Native& made(std::atomic<uint32_t>& state, NativeStorage& storage) {
    // The acquire load pairs with the release store of kMade: a thread that sees kMade also sees
    // the finished object.
    if (state.load(std::memory_order_acquire) != kMade) {
        uint32_t expected = kUnmade;
        // One thread wins the step from kUnmade to kMaking and builds the object; the others yield
        // until it is made, so it is built once.
        if (state.compare_exchange_strong(expected, kMaking, std::memory_order_acq_rel)) {
            new (storage.bytes) Native();
            state.store(kMade, std::memory_order_release);
        } else {
            while (state.load(std::memory_order_acquire) != kMade)
                std::this_thread::yield();
        }
    }
    return *std::launder(reinterpret_cast<Native*>(storage.bytes));
}

template <class Native> void unmake(std::atomic<uint32_t>& state, NativeStorage& storage) {
    // A lock that was never used holds no object, so there is nothing to destroy.
    if (state.load(std::memory_order_acquire) == kMade)
        std::launder(reinterpret_cast<Native*>(storage.bytes))->~Native();
}

std::atomic<ThreadId> nextThreadId{1};

} // namespace

Mutex::~Mutex() {
    unmake<std::mutex>(state_, native_);
}
void Mutex::lock() {
    made<std::mutex>(state_, native_).lock();
}
void Mutex::unlock() {
    made<std::mutex>(state_, native_).unlock();
}

RecursiveMutex::~RecursiveMutex() {
    unmake<std::recursive_mutex>(state_, native_);
}
void RecursiveMutex::lock() {
    made<std::recursive_mutex>(state_, native_).lock();
}
void RecursiveMutex::unlock() {
    made<std::recursive_mutex>(state_, native_).unlock();
}

SteadyClock::time_point SteadyClock::now() noexcept {
    // Keeps the host steady clock's epoch and changes only the unit, so waitUntil can convert a
    // time point back.
    return time_point(
        std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
}

CondVar::~CondVar() {
    unmake<std::condition_variable>(state_, native_);
}

void CondVar::wait(Lock<Mutex>& lock) {
    std::condition_variable& cv = made<std::condition_variable>(state_, native_);
    Mutex& m = lock.mutex();
    // The caller holds the host mutex inside m; the wait borrows it.
    std::unique_lock<std::mutex> host(made<std::mutex>(m.state_, m.native_), std::adopt_lock);
    // The host mutex is released while blocked and held again on return. The wait may end without
    // a notify, so callers must recheck their condition.
    cv.wait(host);
    // Without the release, host would unlock the mutex on leaving, while the caller's Lock still
    // counts on holding it.
    host.release();
}

void CondVar::waitUntil(Lock<Mutex>& lock, SteadyClock::time_point until) {
    std::condition_variable& cv = made<std::condition_variable>(state_, native_);
    Mutex& m = lock.mutex();
    std::unique_lock<std::mutex> host(made<std::mutex>(m.state_, m.native_), std::adopt_lock);
    const auto hostUntil = std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(until.time_since_epoch()));
    // The outcome is dropped, so the caller has to look at the clock or its condition to tell a
    // timeout from a notify.
    cv.wait_until(host, hostUntil);
    host.release();
}

void CondVar::notifyOne() {
    made<std::condition_variable>(state_, native_).notify_one();
}
void CondVar::notifyAll() {
    made<std::condition_variable>(state_, native_).notify_all();
}

Thread::Thread(std::function<void()> body) : native_(new std::thread(std::move(body))) {}

void Thread::join() {
    // Call it once for a Thread: the host thread object is deleted here and native_ is null
    // afterwards.
    auto* t = static_cast<std::thread*>(native_);
    t->join();
    delete t;
    native_ = nullptr;
}

ThreadId currentThreadId() {
    // Drawn on a thread's first call and kept for its life: the first thread to ask gets 1, the
    // next 2.
    thread_local const ThreadId id = nextThreadId.fetch_add(1);
    return id;
}

} // namespace plat
