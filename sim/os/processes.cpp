/*
 * Loads the simulated handheld's process and module lists from its profile and answers queries on
 * them: finding the program's own process, opening and ending processes, walking snapshots. A
 * snapshot copies the process list when it is taken, so a later terminate does not disturb a walk;
 * module entries come straight from the list built at construction. lock_ guards the processes and
 * open counts, while the snapshot table has its own lock. Neither mutex is recursive, and methods
 * needing both take and release lock_ first.
 */
#include "sim/os/processes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/wince/toolhelp.h"
#include "sim/hw/mmu.h"
#include "sim/os/codepage.h"
#include "sim/os/kernel.h"
#include "sim/profile.h"

namespace sim {

namespace {

// Where the kernel keeps its module records: the module identifiers (and the
// module handles) are their addresses.
constexpr uint32_t kModuleRecords = 0x8C0A0000;
constexpr uint32_t kModuleRecordSize = 0x60;

// A kernel process handle is the pid itself; none is 0 or all ones.
void* pidHandle(uint32_t pid) {
    return reinterpret_cast<void*>(uintptr_t(pid));
}

template <size_t N> void copyName(WCHAR (&to)[N], const std::u16string& name) {
    // Leaves room for the terminator: a longer name is cut to N - 1 characters.
    const size_t n = std::min(name.size(), N - 1);
    std::memcpy(to, name.data(), n * sizeof(WCHAR));
    to[n] = 0;
}

} // namespace

Processes::Processes(Handheld& machine)
    : machine_(machine), snapshots_(std::make_shared<SnapshotTable>()) {
    const nlohmann::json& p = machine.profile();
    toolhelp_ = p.value("toolhelp", true);
    if (auto it = p.find("processes"); it != p.end()) {
        if (!it->is_array()) throw std::runtime_error("profile: processes: expected a list");
        for (const nlohmann::json& e : *it) {
            Process proc;
            proc.name = codepage::utf8ToUtf16(e.value("name", ""));
            proc.pid = u32(e, "pid", 0);
            proc.parent = u32(e, "parent", 0);
            proc.slot = u32(e, "slot", 0);
            proc.essential = e.value("essential", false);
            // open hands out the pid as the handle, so a pid of 0 could not be told from its null
            // for failure.
            if (proc.pid == 0 || proc.pid == 0xFFFFFFFF)
                throw std::runtime_error("profile: processes: a pid must not be 0 or 0xFFFFFFFF");
            processes_.push_back(proc);
        }
    }
    if (auto it = p.find("modules"); it != p.end()) {
        if (!it->is_array()) throw std::runtime_error("profile: modules: expected a list");
        for (const nlohmann::json& e : *it) {
            Module m;
            m.name = codepage::utf8ToUtf16(e.value("name", ""));
            m.base = u32(e, "base", 0);
            m.size = u32(e, "size", 0);
            // A third module without an id of its own gets 0x8C0A0000 + 2 * 0x60 = 0x8C0A00C0.
            m.id = u32(e, "id", kModuleRecords + uint32_t(modules_.size()) * kModuleRecordSize);
            // Processes must be read before modules: the default usage is their number, or 1 when
            // the profile lists none.
            m.globalUsage = u32(e, "usage", uint32_t(std::max<size_t>(processes_.size(), 1)));
            modules_.push_back(m);
        }
    }
}

Processes::~Processes() = default;

std::vector<Processes::Process> Processes::processes() const {
    std::lock_guard lock(lock_);
    return processes_;
}

uint32_t Processes::programPid() const {
    std::lock_guard lock(lock_);
    const uint32_t slot = machine_.mmu().programSlot();
    for (const Process& p : processes_)
        if (p.slot == slot) return p.pid;
    return 0;
}

void* Processes::open(uint32_t pid) {
    std::lock_guard lock(lock_);
    for (const Process& p : processes_) {
        if (p.pid != pid) continue;
        opened_[pid]++;
        return pidHandle(pid);
    }
    return nullptr;
}

bool Processes::close(void* handle) {
    std::lock_guard lock(lock_);
    auto it = opened_.find(uint32_t(reinterpret_cast<uintptr_t>(handle)));
    // The lookup uses only the low 32 bits; comparing the whole value keeps a 64-bit handle such
    // as 0x100000042 from closing pid 0x42.
    if (it == opened_.end() || uintptr_t(it->first) != reinterpret_cast<uintptr_t>(handle))
        return false;
    if (--it->second == 0) opened_.erase(it);
    return true;
}

size_t Processes::openHandles() const {
    std::lock_guard lock(lock_);
    size_t n = 0;
    for (const auto& [pid, count] : opened_)
        n += count;
    return n;
}

bool Processes::terminate(void* handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value == 0 || value > 0xFFFFFFFFu) return false;
    // programPid takes lock_ itself, so it has to run before the lock below; otherwise this thread
    // would lock the mutex twice.
    const uint32_t own = programPid();
    std::lock_guard lock(lock_);
    auto it = std::find_if(processes_.begin(), processes_.end(),
                           [&](const Process& p) { return p.pid == uint32_t(value); });
    if (it == processes_.end() || it->essential || it->pid == own) return false;
    processes_.erase(it);
    return true;
}

void* Processes::snapshot(uint32_t flags) {
    if (!toolhelp_) return INVALID_HANDLE_VALUE;
    Snapshot s;
    if (flags & TH32CS_SNAPPROCESS) s.processes = processes();
    s.modules = (flags & TH32CS_SNAPMODULE) != 0;
    std::shared_ptr<SnapshotTable> table = snapshots_;
    std::lock_guard lock(table->lock);
    // The close callback needs the handle, which is known only once registerHandle returns, so it
    // reads it through this shared box. The table lock stays held until box and entry are filled,
    // making a callback on another thread wait for both.
    auto self = std::make_shared<void*>(nullptr);
    void* handle = machine_.kernel().registerHandle([table, self] {
        std::lock_guard l(table->lock);
        table->open.erase(*self);
    });
    *self = handle;
    table->open[handle] = std::move(s);
    return handle;
}

bool Processes::processEntry(void* snapshot, bool first, PROCESSENTRY32* entry) {
    if (!entry || entry->dwSize < sizeof(PROCESSENTRY32)) return false;
    const uint32_t own = programPid();
    std::lock_guard lock(snapshots_->lock);
    auto it = snapshots_->open.find(snapshot);
    if (it == snapshots_->open.end()) return false;
    Snapshot& s = it->second;
    if (first) s.nextProcess = 0;
    if (s.nextProcess >= s.processes.size()) return false;
    const Process& p = s.processes[s.nextProcess++];
    // The memset wipes the size field too; the caller's value is put back so that the same record
    // passes the size check on the next call.
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof *entry);
    entry->dwSize = size;
    entry->cntUsage = 1;
    entry->th32ProcessID = p.pid;
    entry->th32ParentProcessID = p.parent;
    entry->cntThreads = p.pid == own ? 2 : 1;
    entry->pcPriClassBase = 3; // THREAD_PRIORITY_NORMAL
    copyName(entry->szExeFile, p.name);
    // Each slot spans 32 MB (1 << 25), so slot 4 starts at 0x08000000.
    entry->th32MemoryBase = p.slot << 25;
    // One bit per slot: slot 4 gives 1 << 3 = 8. Slots outside 1 to 32 get 0, as their shift would
    // be out of range.
    entry->th32AccessKey = p.slot >= 1 && p.slot <= 32 ? 1u << (p.slot - 1) : 0;
    return true;
}

bool Processes::moduleEntry(void* snapshot, bool first, MODULEENTRY32* entry) {
    if (!entry || entry->dwSize < sizeof(MODULEENTRY32)) return false;
    const uint32_t own = programPid();
    std::lock_guard lock(snapshots_->lock);
    auto it = snapshots_->open.find(snapshot);
    if (it == snapshots_->open.end() || !it->second.modules) return false;
    Snapshot& s = it->second;
    if (first) s.nextModule = 0;
    if (s.nextModule >= modules_.size()) return false;
    const Module& m = modules_[s.nextModule++];
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof *entry);
    entry->dwSize = size;
    entry->th32ModuleID = m.id;
    entry->th32ProcessID = own;
    entry->GlblcntUsage = m.globalUsage;
    entry->ProccntUsage = 1;
    entry->modBaseAddr = m.base;
    entry->modBaseSize = m.size;
    entry->hModule = m.id;
    copyName(entry->szModule, m.name);
    copyName(entry->szExePath, u"\\Windows\\" + m.name);
    return true;
}

bool Processes::closeSnapshot(void* snapshot) {
    {
        std::lock_guard lock(snapshots_->lock);
        // Only handles in the snapshot table get through, so a kernel handle of another kind is
        // not closed here. The lock ends with this block because the close callback takes it
        // again.
        if (!snapshots_->open.count(snapshot)) return false;
    }
    return machine_.kernel().closeHandle(snapshot);
}

size_t Processes::openSnapshots() const {
    std::lock_guard lock(snapshots_->lock);
    return snapshots_->open.size();
}

} // namespace sim
