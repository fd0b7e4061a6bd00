/*
 * Keeps per-thread kernel state, runs the program's threads on detached host threads and hands out
 * closable handles. The per-thread state is a thread_local tagged with the serial of its
 * ThreadServices, and starts afresh when another instance uses it. Started threads share ownership
 * of a block with the live count and the exit listener, so their own bookkeeping does not need the
 * ThreadServices to be still there. An ending thread calls the listener first and is counted out
 * after, so waitForThreads covers the listener's run too.
 */
#include "sim/os/thread_services.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <thread>

#include "sim/hw/mmu.h"

namespace sim {

namespace {

// Starts at 1, so the serial 0 of a fresh ThreadState matches no instance.
std::atomic<uint64_t> nextSerial{1};

// Per host thread: what Windows CE keeps per thread. A state left by another
// handheld (tests build one after the other on the same thread) is reset.
struct ThreadState {
    uint64_t serial = 0;
    bool kernelMode = false;
    uint32_t permissions = 0;
    bool accepted = false;
    int priority = 3; // THREAD_PRIORITY_NORMAL
};
thread_local ThreadState threadState;
// Set on a thread made by startThread while it counts as live.
thread_local bool countedLive = false;

ThreadState& stateFor(uint64_t serial, uint32_t defaults) {
    if (threadState.serial != serial) threadState = ThreadState{serial, false, defaults, false, 3};
    return threadState;
}

} // namespace

struct ThreadServices::ThreadShared {
    std::mutex lock;
    std::condition_variable ended;
    unsigned live = 0;
    bool waited = false;
    std::recursive_mutex listenerLock; // held while the listener runs and while it changes
    std::function<void(bool)> listener;
};

ThreadServices::ThreadServices(Handheld& machine)
    : machine_(machine), serial_(nextSerial.fetch_add(1)),
      threads_(std::make_shared<ThreadShared>()) {}

// --- Per-thread state -------------------------------------------------------

uint32_t ThreadServices::defaultPermissions() const {
    const uint32_t slot = machine_.mmu().programSlot();
    // Slot 1 gives bit 0, and slot 3 gives 1u << 2 = 4. A slot outside 1 to 32 gives 1, which also
    // keeps the shift within 32 bits.
    return slot >= 1 && slot <= 32 ? 1u << (slot - 1) : 1u;
}

bool ThreadServices::kernelMode() const {
    return stateFor(serial_, defaultPermissions()).kernelMode;
}
void ThreadServices::setKernelMode(bool on) {
    stateFor(serial_, defaultPermissions()).kernelMode = on;
}
uint32_t ThreadServices::permissions() const {
    return stateFor(serial_, defaultPermissions()).permissions;
}
void ThreadServices::setPermissions(uint32_t permissions) {
    stateFor(serial_, defaultPermissions()).permissions = permissions;
}
int ThreadServices::threadPriority() const {
    return stateFor(serial_, defaultPermissions()).priority;
}
void ThreadServices::setThreadPriority(int priority) {
    stateFor(serial_, defaultPermissions()).priority = priority;
}
void ThreadServices::markConnectionAccepted() {
    stateFor(serial_, defaultPermissions()).accepted = true;
}

// --- Threads ----------------------------------------------------------------

void ThreadServices::startThread(std::function<void()> body) {
    std::shared_ptr<ThreadShared> shared = threads_;
    const uint64_t serial = serial_;
    {
        // Counted before the thread exists, so that a wait begun right after startThread returns
        // cannot miss it.
        std::lock_guard lock(shared->lock);
        shared->live++;
    }
    std::thread([shared, serial, body = std::move(body)] {
        countedLive = true;
        try {
            body();
        } catch (...) {
            std::fprintf(stderr, "brelk: a thread ended with an unhandled exception\n");
        }
        if (!countedLive) return; // given up, and counted out then
        // Read directly, since the lambda holds no ThreadServices; a state with another serial
        // counts as not accepted.
        const bool accepted = threadState.serial == serial && threadState.accepted;
        {
            std::lock_guard lock(shared->listenerLock);
            if (shared->listener) shared->listener(accepted);
        }
        std::lock_guard lock(shared->lock);
        shared->live--;
        shared->ended.notify_all();
    }).detach();
}

void ThreadServices::setThreadExitListener(std::function<void(bool acceptedConnection)> listener) {
    // Waits for a listener running on another thread, so once this returns the old one is no
    // longer in use there.
    std::lock_guard lock(threads_->listenerLock);
    threads_->listener = std::move(listener);
}

void ThreadServices::dropThreadExitListener() {
    setThreadExitListener(nullptr);
}

void ThreadServices::waitForThreads() {
    // Threads blocked elsewhere (a long sleep) get a moment to finish; a
    // second shutdown does not wait for them again.
    std::unique_lock lock(threads_->lock);
    if (threads_->waited) return;
    threads_->waited = true;
    // Waiting releases the lock, so that ending threads can count themselves out. After three
    // seconds it gives up, and threadsRunning tells whether some are left.
    threads_->ended.wait_for(lock, std::chrono::seconds(3), [&] { return threads_->live == 0; });
}

void ThreadServices::abandonThread() {
    if (!countedLive) return;
    // Cleared so that the thread, should its body return after all, skips the listener and is not
    // counted out twice.
    countedLive = false;
    std::lock_guard lock(threads_->lock);
    threads_->live--;
    threads_->ended.notify_all();
}

bool ThreadServices::threadsRunning() const {
    std::lock_guard lock(threads_->lock);
    return threads_->live != 0;
}

// --- Handles ----------------------------------------------------------------

void* ThreadServices::registerHandle(std::function<void()> onClose) {
    std::lock_guard lock(handleLock_);
    // Values run 0x100, 0x104, 0x108 and so on; closing a handle does not free its value for
    // reuse.
    const uintptr_t h = nextHandle_;
    nextHandle_ += 4;
    handles_.emplace(h, std::move(onClose));
    return reinterpret_cast<void*>(h);
}

bool ThreadServices::closeHandle(void* handle) {
    std::function<void()> onClose;
    {
        std::lock_guard lock(handleLock_);
        auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == handles_.end()) return false;
        // The callback is taken out under the lock but run after its release, so it may open or
        // close handles itself. With the entry already gone, a second close returns false.
        onClose = std::move(it->second);
        handles_.erase(it);
    }
    if (onClose) onClose();
    return true;
}

size_t ThreadServices::openHandleCount() const {
    std::lock_guard lock(handleLock_);
    return handles_.size();
}

} // namespace sim
