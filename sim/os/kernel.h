// The simulated Windows CE kernel: its services, one class per concern,
// brought together in the one object the handheld owns:
//   memory_services.h  virtual memory in the program's slot, physical
//                      allocations, pages, the frame buffer's mapping;
//   thread_services.h  per-thread state, threads, handles;
//   socket_services.h  the open sockets, closed at shutdown;
//   file_services.h    the file system, one host folder, confined.
//
// The platform API functions (kernel_memory_api.cpp, kernel_thread_api.cpp,
// kernel_time_api.cpp, kernel_system_api.cpp, kernel_codepage_api.cpp,
// process_api.cpp, gdi_api.cpp, winsock_api.cpp, crt_api.cpp) are thin
// wrappers over it for Handheld::current().
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "sim/handheld.h"
#include "sim/os/file_services.h"
#include "sim/os/memory_services.h"
#include "sim/os/socket_services.h"
#include "sim/os/thread_services.h"

namespace sim {

class Kernel : public MemoryServices,
               public ThreadServices,
               public SocketServices,
               public FileServices {
  public:
    explicit Kernel(Handheld& machine);
    ~Kernel();

    // Unblocks every thread waiting in a socket call and waits (briefly) for
    // the threads made by startThread to end. Called by the front-end before
    // exit and by the destructor.
    void shutdown();

    // The debug output (OutputDebugStringW): each text goes to the listener,
    // or nowhere while none is set, as on a handheld with no debugger
    // attached. Texts from several threads reach it one at a time.
    using DebugListener = std::function<void(const std::u16string& text)>;
    void setDebugListener(DebugListener listener);
    bool debugListened() const { return debugListened_.load(); }
    void debugOutput(const char16_t* text);

  private:
    std::mutex debugLock_;
    DebugListener debugListener_;
    std::atomic<bool> debugListened_{false};
};

} // namespace sim
