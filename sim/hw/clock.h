// The virtual clock behind system time, tick count, sleeps, the OS timer, the
// performance counter and the scenario.
//
// Real mode paces virtual time to the host's time; fast mode advances it at
// once on every sleep and tick wait, so that long waits take no real time and
// always run the same way.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sim/handheld.h"

namespace sim {

class Clock {
  public:
    explicit Clock(Handheld& machine);

    ClockMode mode() const { return mode_; }

    // Virtual nanoseconds since the handheld was switched on.
    uint64_t nowNs();
    uint32_t tickCountMs() { return uint32_t(nowNs() / 1000000); }

    // Blocks for the given virtual time (fast mode: advances at once; real
    // mode: until the virtual time has passed, which advanceNs may bring
    // about early).
    void sleepNs(uint64_t ns);
    void sleepMs(uint32_t ms) { sleepNs(uint64_t(ms) * 1000000); }
    // Blocks until the next 1 ms system tick.
    void sleepTillTick();

    // Moves virtual time forward without waiting (both modes).
    void advanceNs(uint64_t ns);

    // UTC wall time at power-on, as 100 ns units since 1601-01-01.
    uint64_t bootFileTime() const { return bootFileTime_; }
    uint64_t fileTimeNow() { return bootFileTime_ + nowNs() / 100; }

  private:
    void moveTo(uint64_t t);
    Handheld& machine_;
    ClockMode mode_;
    std::chrono::steady_clock::time_point start_;
    std::atomic<uint64_t> offsetNs_{0}; // virtual time added by advanceNs and fast sleeps
    std::mutex sleepLock_;
    std::condition_variable sleepers_; // woken when virtual time jumps
    uint64_t bootFileTime_;
};

} // namespace sim
