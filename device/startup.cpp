// The program's start and end on the handheld, and what the C library asks
// of the system beyond files and the heap: the process's identity and
// signals to itself.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "device/runtime.h"

extern "C" void __libc_init_array();

// Called by _start (start.S) on an aligned stack with what the system passes
// to a program's entry point: as WinMain is called.
int deviceStart(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showMode) {
    if (!device::startRuntime()) return 1;
    void* block = device::newThreadBlock();
    if (!block || !device::useThreadBlock(block)) return 1;
    // The static constructors, then the program; exit runs the functions
    // registered with atexit and the static destructors, then ends the
    // process with WinMain's result.
    __libc_init_array();
    std::exit(WinMain(instance, previous, commandLine, showMode));
}

// The process ends with every thread in it.
extern "C" void _exit(int code) {
    TerminateProcess(GetCurrentProcess(), UINT(code));
    // Not reached; should the system come back, this thread at least
    // never runs the program again.
    for (;;)
        Sleep(INFINITE);
}

extern "C" pid_t getpid() {
    return pid_t(GetCurrentProcessId());
}

// Only the process itself can be signalled (raise and abort do so): a
// signal's default action ends it, with 128 and the signal's number as the
// exit code, as a shell reports a process a signal ended.
extern "C" int kill(pid_t pid, int signal) {
    if (pid != getpid()) {
        errno = EPERM;
        return -1;
    }
    if (signal == 0) return 0;
    if (signal < 0 || signal >= NSIG) {
        errno = EINVAL;
        return -1;
    }
    _exit(128 + signal);
}

// The remote console's port on the handheld.
DWORD PlatformConsolePort() {
    return 9999;
}
