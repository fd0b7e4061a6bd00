// The simulated Windows CE kernel services: virtual memory windows in the
// program's slot, physical allocation, kernel mode and permissions per thread,
// system information, time, threads, files (one host folder, confined),
// sockets over the host's, display escapes with a frame buffer in RAM.
//
// The platform API functions (kernel_api.cpp, gdi_api.cpp, winsock_api.cpp,
// crt_api.cpp) are thin wrappers over this class for Handheld::current().
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/handheld.h"

namespace sim {

class Kernel {
  public:
    // Where VirtualAlloc places reservations in the program's slot (slot-0
    // addresses): the part below holds the program's image, its resources and
    // data, the top megabyte its threads' stacks.
    static constexpr uint32_t kReserveStart = 0x00400000;
    static constexpr uint32_t kReserveEnd = 0x01F00000;
    static constexpr uint32_t kReserveGranularity = 0x10000;
    // Page frame numbers (LockPages) are physical addresses shifted right by
    // this; the kernel's data page says so (UserKInfo[KINX_PFN_SHIFT]). A
    // frame number is no address here, as the documentation has it.
    static constexpr uint32_t kPfnShift = 12;

    explicit Kernel(Handheld& machine);
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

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

    // --- Virtual memory in the program's slot -------------------------------
    // The Windows CE calls with their flags; addresses are slot-0 addresses
    // (addresses inside the program's slot are accepted as well). 0 / false
    // on failure, with nothing changed.
    uint32_t virtualAlloc(uint32_t address, uint32_t size, uint32_t type, uint32_t protect);
    bool virtualCopy(uint32_t dest, uint32_t source, uint32_t size, uint32_t protect);
    bool virtualFree(uint32_t address, uint32_t size, uint32_t type);
    uint32_t allocPhysMem(uint32_t size, uint32_t protect, uint32_t alignmentMask,
                          uint32_t* physical);
    bool freePhysMem(uint32_t address);
    size_t reservationCount() const;
    uint64_t reservedBytes() const;
    // Pages of RAM the program holds (committed memory and physical
    // allocations). The program memory the profile calls available
    // (memory.availPhys) is all it can get.
    uint32_t pagesInUse() const;

    // --- Pages of physical memory (kernel_pages.cpp) -------------------------
    // LockPages: every page of the range must be committed; pageArray (a
    // device address, 0 for none) gets one page frame number per page.
    bool lockPages(uint32_t address, uint32_t size, uint32_t pageArray);
    bool unlockPages(uint32_t address, uint32_t size);
    // GetKPhys / GiveKPhys: pages out of and back into the free pool, counted
    // in pagesInUse; their addresses in the words at pageArray.
    bool getKPhys(uint32_t pageArray, uint32_t count);
    bool giveKPhys(uint32_t pageArray, uint32_t count);
    size_t lockedPages() const;
    uint32_t kphysPages() const;
    // Program memory grown (or shrunk) by a new memory division.
    void adjustPageBudget(int64_t pages);
    // Handles open (threads, snapshots, device files).
    size_t openHandleCount() const;

    // The frame buffer mapped (once) into the program's slot: its device
    // address there (slot address, valid in any process context), 0 if the
    // handheld has no frame buffer in RAM.
    uint32_t frameBufferAddress();

    // --- Threads and handles ------------------------------------------------
    // Runs body on a new detached host thread (CreateThread). When it ends the
    // thread exit listener learns whether it accepted a socket connection.
    void startThread(std::function<void()> body);
    void setThreadExitListener(std::function<void(bool acceptedConnection)> listener);
    // The calling thread accepted a connection (ws::accept).
    void markConnectionAccepted();
    // Handles the program can give to CloseHandle; onClose runs once.
    void* registerHandle(std::function<void()> onClose);
    bool closeHandle(void* handle);

    // --- Sockets ------------------------------------------------------------
    // Open host sockets, so that shutdown can close them and unblock threads.
    // connectedPort: the local port of an accepted connection (0 otherwise).
    void registerSocket(int fd, uint16_t connectedPort);
    bool unregisterSocket(int fd);
    bool socketRegistered(int fd) const;
    // Whether an accepted connection that is still open holds the port.
    bool portHeldByConnection(uint16_t port) const;
    // Unblocks every thread waiting in a socket call and waits (briefly) for
    // the threads made by startThread to end. Called by the front-end before
    // exit and by the destructor.
    void shutdown();

    // --- Files --------------------------------------------------------------
    // Maps a device path (backslashes or slashes; absolute when it begins with
    // one) to a host path inside the root: "." and ".." resolve lexically and
    // ".." stays at the root; existing components match case-insensitively.
    // Empty when the resolved path (symlinks followed) would leave the root.
    std::filesystem::path hostPath(const std::string& devicePath) const;

    // The module file name of the program: "\brelk.exe".
    std::u16string moduleFileName() const { return u"\\brelk.exe"; }

  private:
    struct Reservation {
        uint32_t size = 0;        // bytes, a multiple of 64 KB
        std::vector<uint32_t> pa; // per page: physical page, 0 when not mapped
        std::vector<bool> owned;  // per page: pa came from the allocator
        bool fixed = false;       // physical allocation or frame buffer
    };
    struct ThreadShared;

    uint32_t slotZero(uint32_t va) const;
    uint32_t findFreeRange(uint32_t size);
    bool rangeFree(uint32_t base, uint32_t size);
    Reservation* reservationHolding(uint32_t va, uint32_t size, uint32_t* base);
    uint32_t reserve(uint32_t address, uint32_t size, bool fixed);
    bool commit(uint32_t base, Reservation& r, uint32_t first, uint32_t count, bool cached);
    void decommit(uint32_t base, Reservation& r, uint32_t first, uint32_t count);
    // A 32-bit word of the program's memory (slot-0 or slot address).
    bool readWord(uint32_t va, uint32_t* value);
    bool writeWord(uint32_t va, uint32_t value);

    Handheld& machine_;
    uint64_t serial_;
    std::map<uint32_t, Reservation> reservations_;                 // by slot-0 base
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> physAllocs_; // va -> (pa, pages)
    uint32_t frameBufferVa_ = 0;
    uint32_t pageBudget_ = 0;
    uint32_t pagesInUse_ = 0;
    std::map<uint32_t, unsigned> locks_; // slot-0 page address -> LockPages count
    std::set<uint32_t> kphys_;           // physical pages handed out by GetKPhys
    std::shared_ptr<ThreadShared> threads_;
    mutable std::mutex handleLock_;
    std::map<uintptr_t, std::function<void()>> handles_;
    uintptr_t nextHandle_ = 0x100;
    mutable std::mutex socketLock_;
    std::map<int, uint16_t> sockets_;
    std::filesystem::path root_;
};

} // namespace sim
