// Erased flash reads 0xFF from its first byte to its last without having been
// filled; what is written stays with the handheld that wrote it.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "sim/hw/devices.h"
#include "tests/sim/sim_test_util.h"

namespace {

TEST(Flash, ErasedEverywhereAndWritesStayWithTheirHandheld) {
    auto a = simtest::buildHandheld("universal"); // 64 MB of flash
    const uint32_t base = a->devices().flashBase(), size = a->devices().flashSize();
    ASSERT_EQ(size, 0x04000000u);
    // The boot image's vector table at the start, erased words after it.
    EXPECT_EQ(a->bus().read32(base), 0xE59FF018u);
    EXPECT_EQ(a->bus().read32(base + 0x40), 0xEAFFFFFEu);
    for (uint32_t off : {0x44u, 0x1000u, 0xFFFFCu, 0x100000u, 0x2345678u, size - 4})
        EXPECT_EQ(a->bus().read32(base + off), 0xFFFFFFFFu) << std::hex << off;

    a->bus().write32(base + 0x100000, 0x12345678);
    a->bus().write8(base + size - 1, 0x00);
    EXPECT_EQ(a->bus().read32(base + 0x100000), 0x12345678u);
    EXPECT_EQ(a->bus().read32(base + size - 4), 0x00FFFFFFu);
    // The neighbouring megabyte shares the same erased image, untouched.
    EXPECT_EQ(a->bus().read32(base + 0x200000), 0xFFFFFFFFu);

    auto b = simtest::buildHandheld("universal");
    EXPECT_EQ(b->bus().read32(base + 0x100000), 0xFFFFFFFFu);
    EXPECT_EQ(b->bus().read32(base + size - 4), 0xFFFFFFFFu);
}

// Mappings of the erased flash image in this process.
size_t flashMappings() {
    std::ifstream maps("/proc/self/maps");
    size_t n = 0;
    for (std::string line; std::getline(maps, line);)
        n += line.find("brelk-flash") != std::string::npos;
    return n;
}

// A profile refused after RAM and flash were mapped (its battery status has
// a field no battery reports) leaves none of them behind: a process that
// tries many profiles must not run out of mappings.
TEST(Flash, ARefusedProfileLeavesNoMappingBehind) {
    simtest::buildHandheld("universal"); // the erased image exists from here on
    const size_t before = flashMappings();
    for (int i = 0; i < 3; i++)
        EXPECT_THROW(simtest::buildHandheld(
                         "universal", [](nlohmann::json& p) { p["power"]["noSuchField"] = 1; }),
                     std::runtime_error);
    EXPECT_EQ(flashMappings(), before);
}

} // namespace
