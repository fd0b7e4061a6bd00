// The simulated handheld: one object that owns every part of the machine.
//
// Built like a system emulator: each part (clock, bus and devices, translation
// tables, processor, kernel services, window system, scenario) owns its state
// and is constructed from the Handheld, from which it reaches the other parts
// and the profile. The platform API functions serve Handheld::current().
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/armblob.h"
#include "platform/embedded.h"

namespace sim {

enum class ClockMode { Real, Fast };

// A capture of a real device's memory or register block, loaded at its
// physical address before start-up (sim/harness/snapshot.h loads them).
struct Snapshot {
    uint32_t address = 0; // physical address of the first byte
    std::filesystem::path file;
};

struct Options {
    std::string profile = "hw6515"; // built-in profile name or a JSON file
    std::filesystem::path root = ".";
    ClockMode clock = ClockMode::Real;
    std::string scenarioFile; // empty: only the profile's own scenario
    uint16_t consolePort = 9999;
    // Captures of a real device loaded before start-up, after the profile's
    // own "snapshots".
    std::vector<Snapshot> snapshots;
    // Where a socket bound to every interface (INADDR_ANY) really listens:
    // loopback unless the front-end opens it wider ("0.0.0.0": every
    // interface, as on the handheld).
    std::string listenAddress = "127.0.0.1";
    // The program image: its ARM code (loaded into its slot) and its compiled
    // resources (.res). The host passes the program's own; tests may leave
    // them null.
    const ArmBlob* programCode = nullptr;
    const EmbeddedFile* programResources = nullptr;
};

class Clock;
class Bus;
class Devices;
class Mmu;
class Cpu;
class Kernel;
class WindowSystem;
class Scenario;
class Processes;
class MemoryDivision;
class WaveAudio;
class DeviceFiles;

class Handheld {
  public:
    explicit Handheld(const Options& options);
    ~Handheld();
    Handheld(const Handheld&) = delete;
    Handheld& operator=(const Handheld&) = delete;

    // The handheld that the platform API serves (the most recently built one
    // that is still alive), or null.
    static Handheld* current();

    const Options& options() const { return options_; }
    const nlohmann::json& profile() const { return profile_; }

    Clock& clock() { return *clock_; }
    Bus& bus() { return *bus_; }
    Devices& devices() { return *devices_; }
    Mmu& mmu() { return *mmu_; }
    Cpu& cpu() { return *cpu_; }
    Kernel& kernel() { return *kernel_; }
    WindowSystem& windows() { return *windows_; }
    Scenario& scenario() { return *scenario_; }
    Processes& processes() { return *processes_; }
    MemoryDivision& memoryDivision() { return *memoryDivision_; }
    WaveAudio& audio() { return *audio_; }
    DeviceFiles& deviceFiles() { return *deviceFiles_; }

    // The machine lock: taken around every access to machine state (bus,
    // tables, processor) from any host thread. Recursive so that a device
    // side effect may reach another part.
    std::recursive_mutex& machineLock() { return machineLock_; }

    // The program's accesses to device memory (platform/devmem.h) may be
    // confined: when a filter is set it is asked about each physical range
    // (address, size in bytes, write) before the range is touched, and a
    // range it refuses is an access fault. None is set normally.
    using AccessFilter = std::function<bool(uint32_t pa, uint32_t size, bool write)>;
    void setAccessFilter(AccessFilter filter) { accessFilter_ = std::move(filter); }
    const AccessFilter& accessFilter() const { return accessFilter_; }

    // Brings time-driven state up to the current virtual time: due scenario
    // events moment by moment, OS timer matches, and the interrupts they
    // raise, taken through the vectors when no call runs on the core (a
    // call takes them at its next block, before the next moment's events).
    // Called whenever time has moved and before interrupt state is examined.
    void update();
    // Whether update() is running (a side effect has come back).
    bool updating() const { return updating_; }
    // Due time of the next scenario event, UINT64_MAX when none.
    uint64_t nextEventNs();

  private:
    Options options_;
    nlohmann::json profile_;
    std::recursive_mutex machineLock_;
    AccessFilter accessFilter_;
    bool updating_ = false;
    std::unique_ptr<Clock> clock_;
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<Devices> devices_;
    std::unique_ptr<Mmu> mmu_;
    std::unique_ptr<Cpu> cpu_;
    std::unique_ptr<Kernel> kernel_;
    std::unique_ptr<WindowSystem> windows_;
    std::unique_ptr<Scenario> scenario_;
    std::unique_ptr<Processes> processes_;
    std::unique_ptr<MemoryDivision> memoryDivision_;
    std::unique_ptr<WaveAudio> audio_;
    std::unique_ptr<DeviceFiles> deviceFiles_;
};

} // namespace sim
