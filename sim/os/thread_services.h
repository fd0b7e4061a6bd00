// The kernel's thread services: what Windows CE keeps per thread (kernel
// mode, process permissions, priority), threads started for the program
// (CreateThread) on host threads of their own, and the handles the program
// gives back with CloseHandle (threads, snapshots, device files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "sim/handheld.h"

namespace sim {

class ThreadServices {
  public:
    explicit ThreadServices(Handheld& machine);
    ThreadServices(const ThreadServices&) = delete;
    ThreadServices& operator=(const ThreadServices&) = delete;

    // --- Per host thread: kernel mode, process permissions -----------------
    // A thread starts in user mode with access to the program's own slot.
    bool kernelMode() const;
    void setKernelMode(bool on);
    uint32_t permissions() const;
    void setPermissions(uint32_t permissions);
    // Scheduling priority (0 time critical .. 7 idle; 3 normal).
    int threadPriority() const;
    void setThreadPriority(int priority);
    // The permission bit of the program's own process (slot n is process n - 1).
    uint32_t defaultPermissions() const;

    // --- Threads ------------------------------------------------------------
    // Runs body on a new detached host thread (CreateThread). When it ends the
    // thread exit listener learns whether it accepted a socket connection.
    void startThread(std::function<void()> body);
    void setThreadExitListener(std::function<void(bool acceptedConnection)> listener);
    // The calling thread accepted a connection (ws::accept).
    void markConnectionAccepted();
    // The calling thread, if startThread made it, will never end (the
    // process it ran for has ended under it): the shutdown does not wait for
    // it, and no exit listener hears of it.
    void abandonThread();

    // --- Handles ------------------------------------------------------------
    // Handles the program can give to CloseHandle; onClose runs once.
    void* registerHandle(std::function<void()> onClose);
    bool closeHandle(void* handle);
    // Handles open (threads, snapshots, device files).
    size_t openHandleCount() const;

  protected:
    // From now on no thread that ends reaches the exit listener.
    void dropThreadExitListener();
    // Waits (up to three seconds, and only the first time) for the threads
    // made by startThread to end.
    void waitForThreads();
    // Whether a thread made by startThread is still running.
    bool threadsRunning() const;

  private:
    struct ThreadShared;

    Handheld& machine_;
    uint64_t serial_;
    std::shared_ptr<ThreadShared> threads_;
    mutable std::mutex handleLock_;
    std::map<uintptr_t, std::function<void()>> handles_;
    uintptr_t nextHandle_ = 0x100;
};

} // namespace sim
