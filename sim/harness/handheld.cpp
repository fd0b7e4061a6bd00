#include "sim/handheld.h"

#include <algorithm>
#include <atomic>

#include "sim/harness/scenario.h"
#include "sim/harness/snapshot.h"
#include "sim/hw/bus.h"
#include "sim/hw/clock.h"
#include "sim/hw/cpu.h"
#include "sim/hw/devices.h"
#include "sim/hw/mmu.h"
#include "sim/os/audio.h"
#include "sim/os/devicefiles.h"
#include "sim/os/kernel.h"
#include "sim/os/memdiv.h"
#include "sim/os/processes.h"
#include "sim/os/windows.h"
#include "sim/profile.h"

namespace sim {

namespace {
std::atomic<Handheld*> currentMachine{nullptr};
}

Handheld::Handheld(const Options& options) : options_(options) {
    profile_ = loadProfile(options.profile);
    clock_ = std::make_unique<Clock>(*this);
    bus_ = std::make_unique<Bus>(*this);
    devices_ = std::make_unique<Devices>(*this);
    {
        // A profile file's snapshots lie beside it; a built-in profile's are
        // taken from the current folder.
        const std::vector<std::string> builtin = builtinProfileNames();
        const bool isBuiltin =
            std::find(builtin.begin(), builtin.end(), options.profile) != builtin.end();
        std::vector<Snapshot> snapshots = profileSnapshots(
            profile_, isBuiltin ? std::filesystem::path(".")
                                : std::filesystem::path(options.profile).parent_path());
        snapshots.insert(snapshots.end(), options.snapshots.begin(), options.snapshots.end());
        loadSnapshots(*bus_, snapshots);
    }
    mmu_ = std::make_unique<Mmu>(*this);
    cpu_ = std::make_unique<Cpu>(*this);
    memoryDivision_ = std::make_unique<MemoryDivision>(*this);
    kernel_ = std::make_unique<Kernel>(*this);
    processes_ = std::make_unique<Processes>(*this);
    audio_ = std::make_unique<WaveAudio>(*this);
    windows_ = std::make_unique<WindowSystem>(*this);
    deviceFiles_ = std::make_unique<DeviceFiles>(*this);
    scenario_ = std::make_unique<Scenario>(*this);
    // Driver accesses of the scenario run as real loads and stores of the
    // simulated kernel, so that the core's data breakpoints see them.
    scenario_->setDriverAccessHandler([this](Scenario::DriverAccess& a) {
        return cpu_->kernelAccess(a.pc, a.address, a.size, a.write, a.value, a.insn);
    });
    currentMachine.store(this);
}

Handheld::~Handheld() {
    Handheld* self = this;
    currentMachine.compare_exchange_strong(self, nullptr);
    // Parts go in reverse order of construction; the window system and the
    // kernel may still reach the processor and the bus while they close.
    scenario_.reset();
    deviceFiles_.reset();
    windows_.reset();
    audio_.reset();
    processes_.reset();
    kernel_.reset();
    memoryDivision_.reset();
    cpu_.reset();
    mmu_.reset();
    devices_.reset();
    bus_.reset();
    clock_.reset();
}

Handheld* Handheld::current() {
    return currentMachine.load();
}

void Handheld::update() {
    std::lock_guard lock(machineLock_);
    // An interrupt taken below runs the core, whose time comes back here:
    // the look at the clock after it deals with it instead.
    if (updating_) return;
    updating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{updating_};
    // The system keeps running while the program waits. Due events are
    // delivered moment by moment, as they happen on a device: each moment's
    // events, then the devices, then the interrupt they raise, served before
    // the next moment changes anything (one at a time: a source that its
    // handler left asserted comes again at the next moment). What the
    // hardware merges (edges latched in GEDR before a handler clears them,
    // a level that comes and goes while interrupts are masked) merges the
    // same way. A call running on the core takes an interrupt at its next
    // block: the later moments wait until it has.
    uint64_t now = clock_->nowNs();
    for (bool first = true;; first = false) {
        const bool applied =
            !(cpu_ && cpu_->interruptWaiting()) && scenario_ && scenario_->runNext(now);
        if (!applied && !first) break;
        devices_->update(now);
        if (cpu_) cpu_->takeInterrupts();
        if (!applied) break;
        now = clock_->nowNs();
    }
    // The handler's own time.
    if (const uint64_t later = clock_->nowNs(); later != now) devices_->update(later);
}

uint64_t Handheld::nextEventNs() {
    std::lock_guard lock(machineLock_);
    return scenario_ ? scenario_->nextDueNs() : UINT64_MAX;
}

} // namespace sim
