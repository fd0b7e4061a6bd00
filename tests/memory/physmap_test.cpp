// Physical mapping: the kernel's uncached sections, the window cache with
// its most-recently-used order and eviction, and the level-1 table search.
#include <gtest/gtest.h>

#include "memory/physmap.h"
#include "sim/hw/bus.h"
#include "sim/hw/cpu.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "tests/memory/machine_fixture.h"

namespace memtest {
namespace {

// The hw6515 maps this RAM megabyte only cached: no uncached kernel section.
constexpr uint32_t kCachedOnlyMb = 0xA3F00000;
constexpr uint32_t kGpioBase = 0x40E00000;

using PhysMap = MachineTest;

TEST_F(PhysMap, RegisterBlockComesFromAnUncachedKernelSection) {
    const uint32_t v = physMap(kGpioBase);
    ASSERT_NE(v, 0u);
    EXPECT_GE(v, 0x80000000u);
    EXPECT_EQ(v & 0xFFFFF, 0u);
    // Through a section every low bit takes part.
    EXPECT_EQ(physMap(kGpioBase + 3), v + 3);
    EXPECT_EQ(physMap(kGpioBase + 0xFFFFF), v + 0xFFFFF);
    // Only the first search needed a window (onto the table itself); other
    // megabytes are found through the kernel's view of the table.
    const size_t reservations = machine().kernel().reservationCount();
    EXPECT_NE(physMap(0x40100000), 0u);
    EXPECT_NE(physMap(0x44000000), 0u);
    EXPECT_EQ(machine().kernel().reservationCount(), reservations);
    auto t = sim::walkTablesDetailed(machine().bus(), machine().mmu().tableBase(),
                                     machine().mmu().pidRegister(), v);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->pa, kGpioBase);
    EXPECT_EQ(t->descriptor & 0xC, 0u);
}

TEST_F(PhysMap, CachedOnlyMegabyteIsServedByWindows) {
    EXPECT_EQ(physMapStatic(kCachedOnlyMb + 0x10), 0u);
    const uint32_t v = physMap(kCachedOnlyMb + 0x10);
    ASSERT_NE(v, 0u);
    const MapWindowEntry e = physWindowEntry(0);
    EXPECT_EQ(e.base, kCachedOnlyMb);
    EXPECT_EQ(v, e.window + 0x10);
    // The search is not repeated: the next call goes straight to the window.
    EXPECT_EQ(physMap(kCachedOnlyMb + 0x20), e.window + 0x20);
    // The window reaches the memory itself.
    dev::write32(v, 0x5A5AA5A5);
    EXPECT_EQ(machine().bus().read32(kCachedOnlyMb + 0x10), 0x5A5AA5A5u);
}

TEST_F(PhysMap, TwoAddressesOfOneBlockShareAWindow) {
    const uint32_t a = physMapWindow(kCachedOnlyMb + 0x100);
    const size_t reservations = machine().kernel().reservationCount();
    const uint32_t b = physMapWindow(kCachedOnlyMb + 0x7FFC);
    EXPECT_EQ(b, a + 0x7FFC - 0x100);
    EXPECT_EQ(machine().kernel().reservationCount(), reservations);
    EXPECT_EQ(physWindowEntry(1).base, 1u);
}

TEST_F(PhysMap, WindowPathRoundsDownToAWord) {
    EXPECT_EQ(physMapWindow(0x40000003), physMapWindow(0x40000000));
    EXPECT_EQ(physMapWindow(0x40000006), physMapWindow(0x40000000) + 4);
}

TEST_F(PhysMap, WindowsStayInMostRecentlyUsedOrder) {
    const uint32_t w0 = physMapWindow(kCachedOnlyMb);
    physMapWindow(kCachedOnlyMb + 0x8000);
    physMapWindow(kCachedOnlyMb + 0x10000);
    EXPECT_EQ(physWindowEntry(0).base, kCachedOnlyMb + 0x10000);
    EXPECT_EQ(physMapWindow(kCachedOnlyMb + 4), w0 + 4);
    EXPECT_EQ(physWindowEntry(0).base, kCachedOnlyMb);
    EXPECT_EQ(physWindowEntry(1).base, kCachedOnlyMb + 0x10000);
    EXPECT_EQ(physWindowEntry(2).base, kCachedOnlyMb + 0x8000);
}

TEST_F(PhysMap, NinthBlockEvictsTheLeastRecentlyUsed) {
    const size_t before = machine().kernel().reservationCount();
    for (uint32_t k = 0; k < 9; k++)
        ASSERT_NE(physMapWindow(kCachedOnlyMb + k * 0x8000), 0u);
    EXPECT_EQ(machine().kernel().reservationCount(), before + 8);
    for (unsigned i = 0; i < mapWindowCount; i++)
        EXPECT_EQ(physWindowEntry(i).base, kCachedOnlyMb + (8 - i) * 0x8000) << i;
    // The first block is mapped anew and the second one goes.
    ASSERT_NE(physMapWindow(kCachedOnlyMb), 0u);
    EXPECT_EQ(physWindowEntry(0).base, kCachedOnlyMb);
    EXPECT_EQ(physWindowEntry(7).base, kCachedOnlyMb + 2 * 0x8000);
    EXPECT_EQ(machine().kernel().reservationCount(), before + 8);
}

TEST_F(PhysMap, WindowSpansSixtyFourKilobytes) {
    const uint32_t v = physMapWindow(kCachedOnlyMb + 0x7FF0);
    machine().bus().write32(kCachedOnlyMb + 0xFFFC, 0x11223344);
    EXPECT_EQ(dev::read32(v + (0xFFFC - 0x7FF0)), 0x11223344u);
}

TEST_F(PhysMap, ReleasingEverythingLeavesNoReservation) {
    const size_t before = machine().kernel().reservationCount();
    for (uint32_t round = 0; round < 8; round++)
        for (uint32_t k = 0; k < 12; k++)
            physMap(kCachedOnlyMb + ((round * 5 + k) % 32) * 0x8000);
    physUnmapAll();
    EXPECT_EQ(machine().kernel().reservationCount(), before);
    for (unsigned i = 0; i < mapWindowCount; i++) {
        EXPECT_EQ(physWindowEntry(i).base, 1u);
        EXPECT_EQ(physWindowEntry(i).window, 0u);
    }
}

TEST_F(PhysMap, ReadWordReadsThroughEitherPath) {
    machine().bus().write32(0xA0300000, 0xCAFEF00D);
    machine().bus().write32(kCachedOnlyMb + 8, 0x0BADC0DE);
    EXPECT_EQ(physReadWord(0xA0300000), 0xCAFEF00Du);
    EXPECT_EQ(physReadWord(kCachedOnlyMb + 8), 0x0BADC0DEu);
    // Neither a section nor a window reaches the top of the address space
    // (a window there would run past its end).
    EXPECT_EQ(physMap(0xFFFFFFF0), 0u);
    EXPECT_EQ(physReadWord(0xFFFFFFF0), 0xFFFFFFFFu);
}

TEST_F(PhysMap, TableSearchMatchesOnlySectionsOfTheRightKind) {
    // A level-1 table of our own in scratch RAM.
    const Scratch table = scratch(0x4000);
    auto put = [&](uint32_t i, uint32_t d) { machine().bus().write32(table.pa + 4 * i, d); };
    for (uint32_t i = 0; i < 4096; i++)
        put(i, 0);
    put(1, 0x00000001); // coarse table whose bits happen to read megabyte 0
    put(2, 0x0000000C); // fault with C and B set: never a match
    put(3, 0x00000006); // section, bufferable only
    put(4, 0x0000000E); // section, cached and bufferable
    put(5, 0x00000002); // section, uncached
    put(6, 0x00000012); // section, uncached, other bits set below 20
    put(9, 0x4E000002); // megabyte 0x4E0
    EXPECT_EQ(findSectionAlias(table.va, 0, false), 5);
    EXPECT_EQ(findSectionAlias(table.va, 0, true), 4);
    EXPECT_EQ(findSectionAlias(table.va, 0x4E0, false), 9);
    EXPECT_EQ(findSectionAlias(table.va, 0x4E0, true), -1);
    EXPECT_EQ(findSectionAlias(table.va, 0x123, false), -1);
}

TEST_F(PhysMap, KernelModeBracketsRestoreTheThread) {
    {
        AllProcessAccess walk;
        EXPECT_TRUE(machine().kernel().kernelMode());
        EXPECT_EQ(machine().kernel().permissions(), 0xFFFFFFFFu);
    }
    EXPECT_FALSE(machine().kernel().kernelMode());
    EXPECT_EQ(machine().kernel().permissions(), machine().kernel().defaultPermissions());
}

TEST_F(PhysMap, KernelModeBracketPutsTheEarlierModeBack) {
    for (const bool before : {false, true}) {
        SetKMode(before);
        {
            KernelMode kernel;
            EXPECT_TRUE(machine().kernel().kernelMode());
            EXPECT_EQ(machine().cpu().interruptMasks(), 0u); // the bracket masks nothing
        }
        EXPECT_EQ(machine().kernel().kernelMode(), before);
    }
    SetKMode(FALSE);
}

} // namespace
} // namespace memtest
