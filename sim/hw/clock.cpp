#include "sim/hw/clock.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <thread>

#include "sim/profile.h"

namespace sim {

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;

uint64_t parseBootTime(const nlohmann::json& profile) {
    std::string text = profile.value("bootTime", "2006-07-10T17:02:00Z");
    std::tm tm{};
    if (sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
               &tm.tm_min, &tm.tm_sec) != 6)
        return kUnixEpochFileTime;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    time_t seconds = timegm(&tm);
    return kUnixEpochFileTime + uint64_t(seconds) * 10000000ULL;
}

} // namespace

Clock::Clock(Handheld& machine)
    : machine_(machine), mode_(machine.options().clock), start_(std::chrono::steady_clock::now()) {
    if (mode_ == ClockMode::Fast) {
        // Fast runs are repeatable: the wall clock starts at the profile's time.
        bootFileTime_ = parseBootTime(machine.profile());
    } else {
        auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
        bootFileTime_ =
            kUnixEpochFileTime +
            uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count()) *
                10;
    }
}

uint64_t Clock::nowNs() {
    uint64_t t = offsetNs_.load();
    if (mode_ == ClockMode::Real)
        t += uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - start_)
                          .count());
    return t;
}

// Fast clock: virtual time moves forward to t (never back).
void Clock::moveTo(uint64_t t) {
    std::lock_guard lock(sleepLock_);
    if (t > offsetNs_.load()) offsetNs_.store(t);
}

void Clock::advanceNs(uint64_t ns) {
    {
        std::lock_guard machine(machine_.machineLock());
        if (mode_ == ClockMode::Fast && !machine_.updating()) {
            // Time passes event by event: each scenario event happens at its
            // own moment, and an interrupt it raises is taken then, before
            // the next event changes anything.
            const uint64_t target = offsetNs_.load() + ns;
            for (uint64_t due; (due = machine_.nextEventNs()) < target;) {
                moveTo(due);
                machine_.update();
                // Not taken (the core takes an interrupt first): left to the end.
                if (machine_.nextEventNs() <= due) break;
            }
            moveTo(target);
        } else {
            std::lock_guard lock(sleepLock_);
            offsetNs_.fetch_add(ns);
        }
    }
    sleepers_.notify_all();
    machine_.update();
}

void Clock::sleepNs(uint64_t ns) {
    if (mode_ == ClockMode::Fast) {
        advanceNs(ns);
        return;
    }
    // The system's own work goes on while the thread sleeps: it is brought up
    // to date every millisecond (the system tick), at each scenario event's
    // own time, and at once when time is moved on.
    constexpr uint64_t tick = 1000000;
    const uint64_t deadline = nowNs() + ns;
    for (uint64_t now = nowNs(); now < deadline; now = nowNs()) {
        const uint64_t event = machine_.nextEventNs();
        const uint64_t wait = std::min({deadline - now, tick, event > now ? event - now : 0});
        if (wait) {
            std::unique_lock lock(sleepLock_);
            sleepers_.wait_for(lock, std::chrono::nanoseconds(wait));
        }
        machine_.update();
    }
    machine_.update();
}

void Clock::sleepTillTick() {
    constexpr uint64_t tick = 1000000;
    uint64_t now = nowNs();
    sleepNs(tick - now % tick);
}

} // namespace sim
