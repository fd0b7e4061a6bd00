/*
 * Builds a handheld with default options and checks the profile's device name.
 */
#include "sim/handheld.h"
#include "tests/sim/sim_test_util.h"
#include <gtest/gtest.h>
TEST(Handheld, BuildsFromDefaultProfile) {
    sim::Handheld machine(simtest::fastOptions());
    EXPECT_EQ(machine.profile()["oemInfo"], "hp iPAQ hw6515");
}
