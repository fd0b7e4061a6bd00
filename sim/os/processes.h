// The processes and modules the simulated kernel knows (from the profile's
// "processes" and "modules"), the tool-help snapshots over them, and the
// handles OpenProcess gives.
//
// A process ended with TerminateProcess leaves the list, so that the next
// snapshot no longer shows it. Two processes cannot be ended: the program's
// own (ending it would end the program under the command that asked), and
// those the profile marks "essential" (the kernel, the file system, the
// device manager, the window system: a handheld without them hangs).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/handheld.h"

struct PROCESSENTRY32;
struct MODULEENTRY32;

namespace sim {

class Processes {
  public:
    struct Process {
        std::u16string name;
        uint32_t pid = 0;
        uint32_t parent = 0;
        uint32_t slot = 0;
        bool essential = false;
    };
    struct Module {
        std::u16string name;
        uint32_t id = 0;
        uint32_t base = 0;
        uint32_t size = 0;
        uint32_t globalUsage = 1;
    };

    explicit Processes(Handheld& machine);
    ~Processes();
    Processes(const Processes&) = delete;
    Processes& operator=(const Processes&) = delete;

    // The processes that are running, in the order of the profile.
    std::vector<Process> processes() const;
    // The pid of the program's own process (the one in its slot), 0 if the
    // profile lists none.
    uint32_t programPid() const;

    // OpenProcess: the pid as handle, counted until CloseHandle; null when
    // there is no such process.
    void* open(uint32_t pid);
    // CloseHandle of a process handle; false when it is none.
    bool close(void* handle);
    size_t openHandles() const;
    // TerminateProcess: false (nothing ends) for an unknown process, the
    // program's own and an essential one.
    bool terminate(void* handle);

    // Tool-help snapshots: a kernel handle (CloseHandle or
    // CloseToolhelp32Snapshot ends it); INVALID_HANDLE_VALUE when the handheld
    // has no tool-help library (profile "toolhelp": false).
    void* snapshot(uint32_t flags);
    // first: start again at the first entry. False at the end, for a handle
    // that is no snapshot, a snapshot without such entries, or a record whose
    // size field is too small.
    bool processEntry(void* snapshot, bool first, PROCESSENTRY32* entry);
    bool moduleEntry(void* snapshot, bool first, MODULEENTRY32* entry);
    bool closeSnapshot(void* snapshot);
    size_t openSnapshots() const;

  private:
    struct Snapshot {
        std::vector<Process> processes;
        bool modules = false;
        size_t nextProcess = 0;
        size_t nextModule = 0;
    };

    // Shared with the kernel handles of the snapshots, whose close may come
    // after this object has gone.
    struct SnapshotTable {
        std::mutex lock;
        std::map<void*, Snapshot> open;
    };

    Handheld& machine_;
    mutable std::mutex lock_;
    std::vector<Process> processes_;
    std::vector<Module> modules_;
    bool toolhelp_ = true;
    std::map<uint32_t, unsigned> opened_; // pid -> handles open
    std::shared_ptr<SnapshotTable> snapshots_;
};

} // namespace sim
