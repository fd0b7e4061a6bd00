/*
 * Builds one simulated handheld and checks which model its profile names.
 */
#include "platform/sim/handheld.h"
#include "tests/platform/sim_test_util.h"
#include <gtest/gtest.h>
TEST(Handheld, BuildsFromDefaultProfile) {
    sim::Handheld machine(simtest::fastOptions());
    EXPECT_EQ(machine.profile()["oemInfo"], "hp iPAQ hw6515");
}
