// Timed events on the virtual clock: pin level changes, register writes,
// interrupt sources, power status changes and driver accesses.
//
// Events come from the profile's "scenario" array and from the --scenario
// file (a JSON array of events, or an object with an "events" array). Each
// event has a time since power-on, "atMs" (milliseconds) or "atS"
// (seconds), and a "type":
//   pin          {"gpio": n, "level": 0|1}          PXA GPIO input level
//   asic3Pin     {"gpio": n, "level": 0|1}          ASIC3 GPIO input level
//   write        {"address": pa, "value": v, "size": 1|2|4}
//   irq          {"source": n, "asserted": true|false}
//   power        {"set": {field: value, ...}}       merged into the power status
//   driverAccess {"pc": va, "address": pa, "access": "read"|"write",
//                 "value": v (write), "size": 1|2|4, "insn": word (optional)}
// and optionally "repeat": {"everyMs": t, "count": k} for k copies t ms apart.
// Numbers may be JSON numbers or strings in C notation ("0x40E00018").
// Events at the same time apply in the order they were given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/handheld.h"

namespace sim {

class Scenario {
  public:
    // A load or store that the simulated kernel executes at pc.
    struct DriverAccess {
        uint32_t pc;
        uint32_t address; // physical
        uint32_t value;   // the value stored, or the value loaded once done
        unsigned size;    // 1, 2 or 4
        bool write;
        // The load or store instruction the driver executes (r0 the value,
        // r1 the address), 0 for the plain one of the size and direction.
        uint32_t insn = 0;
    };
    // Given a driver access before it is performed. Returns true when it has
    // performed the access itself (for example by executing it on the core
    // so that data breakpoints see it), filling value for a load; false to
    // let the scenario perform it through the bus.
    using DriverAccessHandler = std::function<bool(DriverAccess&)>;

    // Takes the profile's "scenario" array and then the events of the
    // --scenario file, if any. Throws std::runtime_error naming the file and
    // the event for a file that cannot be read or an event that is wrong.
    explicit Scenario(Handheld& machine);

    // Adds events (a JSON array, or an object with "events") relative to
    // power-on; origin names them in error messages. Nothing is added when
    // any event is wrong.
    void add(const nlohmann::json& events, const std::string& origin = "scenario");
    // Adds the events of a scenario text (as in a --scenario file), each
    // event checked, and counted against the limits, as it is read; nothing
    // is added when the text or any event is wrong.
    void addText(const char* text, size_t size, const std::string& origin);
    void loadFile(const std::filesystem::path& file);

    // Applies every event due at or before nowNs, in time order. A side
    // effect that reaches the machine's update() again does not apply
    // events twice or out of order.
    void runUntil(uint64_t nowNs);
    // Applies the events of the earliest due time if that is at or before
    // nowNs (events of one moment together, in the order given); whether
    // there were any. The machine delivers events moment by moment with
    // this, so that what one moment raises is served before the next.
    bool runNext(uint64_t nowNs);

    void setDriverAccessHandler(DriverAccessHandler handler) {
        driverAccessHandler_ = std::move(handler);
    }

    size_t pendingEvents() const { return events_.size(); }
    // Due time of the next event, UINT64_MAX when none is left.
    uint64_t nextDueNs() const;
    uint64_t appliedEvents() const { return applied_; }
    // The last driver access performed (tests, diagnostics).
    const DriverAccess& lastDriverAccess() const { return lastDriverAccess_; }

  private:
    // Events read but not yet added: each with its due time, and how many
    // were given (an event's number in error messages).
    struct Batch {
        std::vector<std::pair<uint64_t, nlohmann::json>> events;
        size_t index = 0;
    };
    // The array of events: the value itself, or its "events".
    static const nlohmann::json& listOf(const nlohmann::json& events, const std::string& origin);
    // Checks one event and adds it (its repeats expanded) to the batch.
    void take(const nlohmann::json& event, Batch& batch, const std::string& origin) const;
    void commit(Batch& batch);
    nlohmann::json validate(const nlohmann::json& event) const; // normalised copy
    void apply(const nlohmann::json& what);

    Handheld& machine_;
    std::multimap<uint64_t, nlohmann::json> events_; // due time -> event; stable for ties
    uint64_t applied_ = 0;
    bool running_ = false;
    DriverAccessHandler driverAccessHandler_;
    DriverAccess lastDriverAccess_{};
};

} // namespace sim
