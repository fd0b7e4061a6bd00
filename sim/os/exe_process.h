// A Windows CE executable run as the simulated handheld's program: loaded
// into the program's process slot as the platform's loader places it, its
// code run in user mode on the emulated core, its calls into the platform
// served by the simulated services that the Linux build calls directly.
//
// Each imported function's slot of the import address table holds the
// address of a service stub, "svc #n; bx lr", in a page of the slot. The
// core's interrupt hook sees the software interrupt, ends the run, and the
// service n runs outside the emulation on the calling guest thread's own
// host thread: one host thread per guest thread, the core a baton that one
// thread holds while it runs guest code. A service that blocks (a socket, a
// sleep, a message loop) so blocks only its own guest thread, and a thread
// that runs guest code gives up the core after a slice of instructions.
//
// An abort or an undefined instruction of the program's code goes to the
// platform's exception dispatch, which calls the handler that the faulting
// function's row of the image's function table names; a fault that no
// handler takes ends the process.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/handheld.h"
#include "sim/os/exe_image.h"

namespace sim {

class CpuCore;
class ExeProcess;

// A guest thread: its registers while it does not hold the core, its stack.
struct GuestThread {
    uint32_t r[16] = {};
    uint32_t cpsr = 0;
    uint32_t stackBase = 0, stackTop = 0; // slot-0 addresses
    uint32_t id = 0;
    // An exception handler of the thread's is running (a fault now is not
    // dispatched again).
    bool dispatching = false;
};

// A thread's exception in its own code, as the report gives it and the
// exception dispatch hands it to a handler.
struct GuestException {
    std::string what;    // the report's first line
    uint32_t r[16] = {}; // the registers at the fault, r[15] its instruction
    uint32_t cpsr = 0;
    uint32_t code = 0; // the exception code; 0: not one the dispatch takes
    uint32_t parameters = 0;
    uint32_t information[2] = {};
};

// Guest memory of the process, read and written through the translation
// tables page by page. A page that is not mapped throws GuestFault.
struct GuestFault {
    uint32_t address;
};

class GuestMemory {
  public:
    explicit GuestMemory(Handheld& machine) : machine_(machine) {}
    void read(uint32_t va, void* out, uint32_t size);
    void write(uint32_t va, const void* data, uint32_t size);
    uint32_t read32(uint32_t va);
    void write32(uint32_t va, uint32_t value);
    // A zero-terminated UTF-16 text (at most limit units).
    std::u16string readText16(uint32_t va, uint32_t limit = 0x10000);
    std::string readText8(uint32_t va, uint32_t limit = 0x10000);

  private:
    Handheld& machine_;
};

// The process heap (LocalAlloc, LocalFree) in guest memory: regions of the
// program's slot, taken from the top of the reservation area downwards as
// the heap grows, so that the program's own VirtualAlloc calls find the
// addresses they find in the Linux build. Like the image's, its pages are
// not the kernel's reservations or commitments: the memory figures the
// program reads are those of the Linux build, whose heap is the host's.
// Blocks first fit, 8-byte aligned, neighbours merged when freed.
class GuestHeap {
  public:
    explicit GuestHeap(Handheld& machine) : machine_(machine) {}
    // The block's address, 0 when there is no room.
    uint32_t allocate(uint32_t bytes, bool zero);
    // False for an address that is no block of the heap.
    bool release(uint32_t va);

  private:
    bool grow(uint32_t bytes);
    Handheld& machine_;
    std::mutex lock_;
    uint32_t lowest_ = 0;               // the lowest region's base
    std::map<uint32_t, uint32_t> free_; // address -> size
    std::map<uint32_t, uint32_t> used_;
};

// The arguments of one call by the platform's calling convention: r0-r3,
// then the words on the caller's stack.
class ExeCall {
  public:
    ExeCall(ExeProcess& process, GuestThread& thread) : process(process), thread(thread) {}
    uint32_t arg(unsigned i);
    ExeProcess& process;
    GuestThread& thread;
};

// One imported function and its service: marshals the arguments of the call
// into the simulated service and its results back; returns r0.
using ExeService = uint32_t (*)(ExeCall& call);
// A service that never blocks (or only sometimes: then it says false and is
// served the ordinary way) runs within the core's interrupt hook, without
// ending the run: the frequent small calls (critical sections, thread-local
// slots, the heap) cost no switch of the core.
using ExeQuickService = bool (*)(ExeCall& call, uint32_t& result);
struct ExeServiceRow {
    const char* library;
    const char* name;
    ExeService serve;
    ExeQuickService quick = nullptr;
};
// The table that binds each function of the import table to its service.
const std::vector<ExeServiceRow>& exeServices();

class ExeProcess {
  public:
    // Exit status of a process that faulted.
    static constexpr int kFaultStatus = 3;

    ExeProcess(Handheld& machine, ExeImage image);
    ~ExeProcess();
    ExeProcess(const ExeProcess&) = delete;
    ExeProcess& operator=(const ExeProcess&) = delete;

    // Checks that every import has a service; throws ExeError otherwise.
    static void checkImports(const ExeImage& image);

    // Maps the image into the program's slot (at its base when the pages are
    // free, elsewhere with its relocations applied), binds its imports and
    // makes its resources the resource services'. Throws ExeError.
    void load();
    uint32_t base() const { return base_; }
    const ExeImage& image() const { return image_; }

    // Runs the entry point (instance, 0, command line, show mode) as the
    // process's first thread and waits until the process ends: by
    // TerminateProcess of itself, by the entry's return, or by a fault that
    // no exception handler takes (then the report is on standard error and
    // the result kFaultStatus).
    int run(int showMode);

    // Calls guest code at fn on the calling host thread, which must be a
    // guest thread's (a dialog procedure, a callback): returns r0.
    uint32_t callGuest(uint32_t fn, std::initializer_list<uint32_t> args);
    // Runs fn(parameter) as a new guest thread, with a stack of its own, on
    // the calling host thread (a thread that CreateThread started); its exit
    // code, or 0 when no stack could be had.
    uint32_t runThread(uint32_t fn, uint32_t parameter);
    // A small buffer of the thread's own in guest memory (64 bytes above its
    // stack), for texts a service hands back.
    uint32_t threadScratch(const GuestThread& thread) const { return thread.stackTop; }
    // Ends the process with exitCode; does not return when called on a
    // guest thread.
    [[noreturn]] void terminate(int exitCode);

    GuestMemory& memory() { return memory_; }
    GuestHeap& heap() { return heap_; }
    // The process that the services serve (the one loaded last), or null.
    static ExeProcess* current();
    Handheld& machine() { return machine_; }
    // The guest thread of the calling host thread, or null.
    static GuestThread* currentThread();

    // 32-bit guest values of host handles and pointers: small values pass
    // unchanged, others get a number of their own.
    uint32_t guestHandle(const void* host);
    void* hostHandle(uint32_t guest);
    // The guest address of a host pointer into the image (resources).
    uint32_t guestAddressOf(const void* host) const;
    const uint8_t* hostAddressOf(uint32_t guest, uint32_t size) const;

    // Whether the calling guest thread is privileged (SetKMode).
    void setKernelMode(GuestThread& thread, bool on);
    // The mode setKernelMode gave the thread, on the core at once: for the
    // thread that runs on it (a service within its run).
    void applyKernelMode(const GuestThread& thread);

  private:
    friend class ExeCall;
    uint32_t runGuest(GuestThread& thread);
    void takeCore();
    void giveCore();
    void restore(const GuestThread& t);
    void save(GuestThread& t);
    [[noreturn]] void fault(GuestThread& t, const char* why);
    [[noreturn]] void park();
    // The thread's exception as a run of it ended with why (core held).
    GuestException exceptionOf(GuestThread& t, const char* why);
    // The report on standard error, then the end of the process.
    [[noreturn]] void report(const GuestException& e);
    // Whether a handler of the program's took the exception; then t is
    // ready to resume. Called on the faulting thread without the core.
    bool dispatchException(GuestThread& t, const GuestException& e);
    void placeImage(uint32_t base);
    uint32_t stubAddress(uint32_t service) const { return stubPage_ + 8 * service; }
    bool makeStack(GuestThread& t);
    static void hookInterrupt(void* uc, uint32_t intno, void* user);

    Handheld& machine_;
    CpuCore& core_;
    ExeImage image_;
    GuestMemory memory_;
    GuestHeap heap_{machine_};
    uint32_t base_ = 0;
    uint32_t stubPage_ = 0;
    uint32_t commandLine_ = 0;
    uint64_t hook_ = 0;
    std::vector<ExeService> services_; // by stub number
    std::vector<ExeQuickService> quick_;
    int pendingService_ = -1;
    bool trace_ = false;
    // The core as a baton: tickets served in order.
    std::mutex batonLock_;
    std::condition_variable batonTurn_;
    uint64_t nextTicket_ = 0, serving_ = 0;
    // The end of the process.
    std::mutex endLock_;
    std::condition_variable ended_;
    bool over_ = false;
    int exitCode_ = 0;
    std::mutex handleLock_;
    std::map<uint32_t, void*> hostHandles_;
    std::map<const void*, uint32_t> guestHandles_;
    uint32_t nextGuestHandle_ = 0xC0000000;
    uint32_t nextThreadId_ = 0x2000;
};

// The front-end's entry: loads the image (refused with one message on
// standard error and the result 2) and runs it on the handheld; the
// program's exit status.
int runExe(Handheld& machine, ExeImage image, int showMode);

} // namespace sim
