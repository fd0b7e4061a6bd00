#include "sim/os/kernel.h"

#include <csignal>

namespace sim {

Kernel::Kernel(Handheld& machine)
    : MemoryServices(machine), ThreadServices(machine), FileServices(machine) {
    // A send to a peer that has gone must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
}

Kernel::~Kernel() {
    shutdown();
    // Sockets of threads that did not end stay open: closing them under a
    // running thread could hand the number to someone else.
    if (!threadsRunning()) closeSockets();
}

void Kernel::setDebugListener(DebugListener listener) {
    std::lock_guard lock(debugLock_);
    debugListened_ = listener != nullptr;
    debugListener_ = std::move(listener);
}

void Kernel::debugOutput(const char16_t* text) {
    if (!debugListened_) return;
    std::lock_guard lock(debugLock_);
    if (debugListener_) debugListener_(text);
}

void Kernel::shutdown() {
    // No thread that ends from now on reaches the front-end.
    dropThreadExitListener();
    shutDownSockets();
    waitForThreads();
}

} // namespace sim
