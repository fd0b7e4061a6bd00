/*
 * Checks the simulated handheld's physical bus, which maps address ranges to memory or device
 * registers. Most tests use the bus of a complete handheld and its RAM at 0xA0000000; the last
 * attaches small regions to an empty bus of its own. Together they fix how bytes are ordered, what
 * an address without a region does, and when a direct host pointer may be handed out.
 */
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "sim/hw/bus.h"
#include "sim/hw/devices.h"
#include "tests/sim/sim_test_util.h"

namespace {

class BusTest : public ::testing::Test {
  protected:
    void SetUp() override { machine_ = simtest::buildHandheld("hw6515"); }
    sim::Bus& bus() { return machine_->bus(); }
    std::unique_ptr<sim::Handheld> machine_;
};

TEST_F(BusTest, RamIsLittleEndianForEverySize) {
    const uint32_t pa = 0xA0400000;
    bus().write32(pa, 0x11223344);
    EXPECT_EQ(bus().read8(pa), 0x44);
    EXPECT_EQ(bus().read8(pa + 3), 0x11);
    EXPECT_EQ(bus().read16(pa), 0x3344);
    EXPECT_EQ(bus().read16(pa + 2), 0x1122);
    EXPECT_EQ(bus().read32(pa), 0x11223344u);
    bus().write8(pa + 1, 0xAB);
    bus().write16(pa + 2, 0xCDEF);
    EXPECT_EQ(bus().read32(pa), 0xCDEFAB44u);
    // A misaligned word is the four bytes from that address.
    bus().write32(pa + 4, 0x99887766);
    // The bytes from pa+2 on are EF CD 66 77, lowest first, which makes 0x7766CDEF.
    EXPECT_EQ(bus().read32(pa + 2), 0x7766CDEFu);
    // The host array starts at RAM's base, so the index is the address minus 0xA0000000.
    EXPECT_EQ(machine_->devices().ram()[0x400000], 0x44);
}

// The four words lie across 0xA0250000, two on each side, so a mix-up at that boundary would show.
TEST_F(BusTest, ConsecutiveWordsStayApart) {
    const uint32_t pa = 0xA0250000 - 8;
    const std::array<uint32_t, 4> words = {0x41414141, 0x42424242, 0x43434343, 0x44444444};
    for (uint32_t i = 0; i < 4; i++)
        bus().write32(pa + 4 * i, words[i]);
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(bus().read32(pa + 4 * i), words[i]) << i;
    EXPECT_EQ(bus().read8(pa + 4), 0x42);
}

TEST_F(BusTest, UnbackedAccessReadsZeroAndIsCounted) {
    const uint64_t before = bus().unbackedAccesses();
    EXPECT_EQ(bus().read32(0x30000000), 0u);
    bus().write16(0x30000010, 0x1234);
    EXPECT_EQ(bus().read16(0x30000010), 0u);
    // Two reads and one write make three; a write that is dropped counts as well.
    EXPECT_EQ(bus().unbackedAccesses(), before + 3);
    EXPECT_FALSE(bus().backed(0x30000000, 4));
    EXPECT_EQ(bus().find(0x30000000), nullptr);
    EXPECT_EQ(bus().hostPointer(0x30000000, 4), nullptr);
}

TEST_F(BusTest, FindBackedAndHostPointer) {
    const sim::Bus::Region* ram = bus().find(0xA1000000);
    ASSERT_NE(ram, nullptr);
    EXPECT_EQ(ram->base, 0xA0000000u);
    EXPECT_EQ(ram->size, 0x04000000u);
    EXPECT_EQ(bus().hostPointer(0xA0001000, 16), machine_->devices().ram() + 0x1000);
    EXPECT_EQ(bus().hostPointer(0xA3FFFFFC, 8), nullptr); // runs past RAM
    // These 16 bytes end exactly where RAM does, at 0xA4000000; one byte more is no longer backed.
    EXPECT_TRUE(bus().backed(0xA3FFFFF0, 16));
    EXPECT_FALSE(bus().backed(0xA3FFFFF0, 17));
    const sim::Bus::Region* gpio = bus().find(0x40E00100);
    ASSERT_NE(gpio, nullptr);
    EXPECT_EQ(gpio->name, "GPIO");
    EXPECT_EQ(gpio->host, nullptr);
    EXPECT_EQ(bus().hostPointer(0x40E00000, 4), nullptr); // registers have no host storage
    // Regions are sorted by base and do not overlap.
    const auto& regions = bus().regions();
    for (size_t i = 1; i < regions.size(); i++)
        EXPECT_LE(uint64_t(regions[i - 1].base) + regions[i - 1].size, regions[i].base)
            << regions[i - 1].name << " / " << regions[i].name;
}

// Attached in reverse order to show the sorting. The word at 0x1FFE puts D4 C3 at the end of the
// first region and B2 A1 at the start of the second. Both are backed, but no single host pointer
// covers the two.
TEST(BusStandalone, RegionsSortStraddleAndRejectOverlap) {
    auto machine = simtest::buildHandheld("generic-pxa270");
    sim::Bus bus(*machine);
    alignas(4096) static uint8_t a[4096], b[4096];
    bus.attachMemory("b", 0x2000, 4096, b);
    bus.attachMemory("a", 0x1000, 4096, a);
    ASSERT_EQ(bus.regions().size(), 2u);
    EXPECT_EQ(bus.regions()[0].name, "a");
    EXPECT_EQ(bus.regions()[1].name, "b");
    // A word across the two regions is served byte by byte.
    bus.write32(0x1FFE, 0xA1B2C3D4);
    EXPECT_EQ(a[4094], 0xD4);
    EXPECT_EQ(b[1], 0xA1);
    EXPECT_EQ(bus.read32(0x1FFE), 0xA1B2C3D4u);
    EXPECT_TRUE(bus.backed(0x1000, 0x2000));
    EXPECT_EQ(bus.hostPointer(0x1FFE, 4), nullptr);
    // 0x2800 lies inside the region at 0x2000.
    EXPECT_THROW(bus.attachMemory("c", 0x2800, 4096, a), std::runtime_error);
    // Two pages from 0xFFFFF000 would run past the end of the 32-bit address space.
    EXPECT_THROW(bus.attachMemory("d", 0xFFFFF000, 0x2000, a), std::runtime_error);
}

} // namespace
