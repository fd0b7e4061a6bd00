// The coarse clock of the watches and the tracer: system time in 2^23 x 100 ns units.
#include <gtest/gtest.h>

#include <memory>

#include "board/coarse_clock.h"
#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/hw/clock.h"
#include "tests/support/handheld_fixture.h"

namespace {

std::unique_ptr<sim::Handheld> bootedAt(const char* when) {
    testsupport::ProfileFile file("hw6515", [&](nlohmann::json& p) { p["bootTime"] = when; });
    sim::Options o = testsupport::fastOptions();
    o.profile = file.path();
    return std::make_unique<sim::Handheld>(o);
}

TEST(CoarseClock, IsTheSystemTimeShiftedRightBy23) {
    auto m = bootedAt("2006-07-10T17:02:00Z");
    // 2006-07-10 17:02:00 UTC is 0x01C6A442_8EF73400 in 100 ns units since 1601.
    const uint64_t ft = 0x01C6A4428EF73400ull;
    EXPECT_EQ(m->clock().fileTimeNow(), ft);
    EXPECT_EQ(coarseClock(), int32_t(uint32_t(ft >> 23)));
    EXPECT_LT(coarseClock(), 0); // this date lies in the clock's negative half
}

TEST(CoarseClock, OneUnitIs0Point8388608Seconds) {
    auto m = bootedAt("2006-07-10T17:02:00Z");
    // Move to the start of a unit, then one unit on (to the millisecond,
    // which is all the system time carries).
    const uint64_t unitNs = 838860800;
    const uint64_t intoUnit = (m->clock().fileTimeNow() & 0x7FFFFF) * 100;
    Sleep(DWORD((unitNs - intoUnit + 999999) / 1000000));
    const int32_t start = coarseClock();
    Sleep(838);
    EXPECT_EQ(coarseClock(), start);
    Sleep(1);
    EXPECT_EQ(coarseClock(), start + 1);
}

TEST(CoarseClock, PassesItsLargestValueIntoTheNegativeHalf) {
    // The value passes 0x7FFFFFFF on 2000-08-06 at 23:42:36.637 UTC.
    auto m = bootedAt("2000-08-06T23:42:36Z");
    EXPECT_EQ(coarseClock(), 0x7FFFFFFF);
    Sleep(700);
    EXPECT_EQ(uint32_t(coarseClock()), 0x80000000u);
}

TEST(CoarseClock, DeadlineComparisonHoldsAcrossTheWrap) {
    struct Case {
        int32_t now, deadline;
        bool notPast;
    } cases[] = {
        {5, 10, true},
        {10, 10, true},
        {11, 10, false},
        {0x7FFFFFFE, int32_t(0x80000005u), true}, // deadline beyond the wrap
        {int32_t(0x80000005u), int32_t(0x80000005u), true},
        {int32_t(0x80000006u), int32_t(0x80000005u), false},
        {-1, 3, true}, // the unsigned wrap to 0
        {4, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coarseClockNotPast(c.now, c.deadline), c.notPast) << c.now << " " << c.deadline;
}

} // namespace
