#include <gtest/gtest.h>
#include "platform/sim/handheld.h"
TEST(Handheld, BuildsFromDefaultProfile) {
    sim::Options options;
    options.clock = sim::ClockMode::Fast;
    sim::Handheld machine(options);
    EXPECT_EQ(machine.profile()["oemInfo"], "hp iPAQ hw6515");
}
