// The virtual clock behind the tick count, sleeps and system time.
#include <gtest/gtest.h>

#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/hw/clock.h"

namespace {

sim::Options withClock(sim::ClockMode mode) {
    sim::Options o;
    o.clock = mode;
    return o;
}

// Ten minutes pass without any real waiting, and a sleep of 0 adds nothing.
TEST(FastClock, SleepsAdvanceVirtualTimeExactlyAndAtOnce) {
    sim::Handheld machine(withClock(sim::ClockMode::Fast));
    const DWORD start = GetTickCount();
    Sleep(600000);
    EXPECT_EQ(GetTickCount() - start, 600000u);
    Sleep(0);
    EXPECT_EQ(GetTickCount() - start, 600000u);
    // A tick wait ends on the next 1 ms boundary.
    machine.clock().advanceNs(300000);
    SleepTillTick();
    EXPECT_EQ(machine.clock().nowNs() % 1000000, 0u);
    EXPECT_EQ(GetTickCount() - start, 600001u);
    // Now exactly on a boundary, the wait must still take a whole tick and not return at once.
    SleepTillTick();
    EXPECT_EQ(GetTickCount() - start, 600002u);
}

TEST(FastClock, SystemTimeFollowsVirtualTime) {
    sim::Handheld machine(withClock(sim::ClockMode::Fast));
    SYSTEMTIME before, after;
    GetSystemTime(&before);
    Sleep(3600 * 1000);
    GetSystemTime(&after);
    // The remainder covers a start in the last hour before midnight, when 23 is followed by 0.
    EXPECT_EQ(after.wHour, (before.wHour + 1) % 24);
    EXPECT_EQ(after.wMinute, before.wMinute);
    EXPECT_EQ(after.wSecond, before.wSecond);
}

TEST(RealClock, ShortSleepTakesAboutThatLong) {
    sim::Handheld machine(withClock(sim::ClockMode::Real));
    const uint64_t start = machine.clock().nowNs();
    Sleep(30);
    const uint64_t elapsed = machine.clock().nowNs() - start;
    // The lower bound is strict, as a sleep may not end early: 30 ms in nanoseconds. The upper one
    // is 30 seconds.
    EXPECT_GE(elapsed, 30000000u);
    EXPECT_LT(elapsed, 30000000000u); // generous: the host may be busy
    const uint64_t t = machine.clock().nowNs();
    SleepTillTick();
    // Only progress is checked, because the real clock gives no exact length for a tick wait.
    EXPECT_GT(machine.clock().nowNs(), t);
}

} // namespace
