// Timed events on the virtual clock: pin level changes, register writes,
// interrupt sources, power status changes and driver accesses.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sim/handheld.h"

namespace sim {

class Scenario {
  public:
    // Takes the profile's "scenario" array and then the events of the
    // --scenario file, if any.
    explicit Scenario(Handheld& machine);

    // Adds events (a JSON array) relative to power-on.
    void add(const nlohmann::json& events);
    // Applies every event due at or before nowNs, in time order.
    void runUntil(uint64_t nowNs);

  private:
    struct Event {
        uint64_t atNs;
        nlohmann::json what;
    };
    Handheld& machine_;
    std::vector<Event> events_;  // sorted by time
    size_t next_ = 0;
    bool running_ = false;
};

}  // namespace sim
