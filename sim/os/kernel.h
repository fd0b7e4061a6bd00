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
};

} // namespace sim
