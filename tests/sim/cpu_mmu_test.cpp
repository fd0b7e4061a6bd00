// The core's MMU: with the control register's M bit clear the core sees the
// physical address space; a TLB invalidation makes its view follow the
// translation table as it now stands; a jump to R + 0x8000 with the MMU off
// and the tag list at R + 0x100 in r2 is the entry of a Linux kernel, where
// the handheld stops.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/cpu.h"
#include "sim/hw/devices.h"
#include "sim/hw/mmu.h"
#include "tests/sim/sim_test_util.h"

namespace {

constexpr uint32_t kRet = 0xE1A0F00E;            // mov pc, lr
constexpr uint32_t kReadControlR4 = 0xEE114F10;  // mrc p15, 0, r4, c1, c0, 0
constexpr uint32_t kClearMR5 = 0xE3C45001;       // bic r5, r4, #1
constexpr uint32_t kWriteControlR5 = 0xEE015F10; // mcr p15, 0, r5, c1, c0, 0
constexpr uint32_t kWriteControlR4 = 0xEE014F10; // mcr p15, 0, r4, c1, c0, 0
constexpr uint32_t kStoreR1 = 0xE5801000;        // str r1, [r0]
constexpr uint32_t kLoadR6R2 = 0xE5926000;       // ldr r6, [r2]
constexpr uint32_t kMovR0R6 = 0xE1A00006;        // mov r0, r6
constexpr uint32_t kInvalidateTlb = 0xEE080F17;  // mcr p15, 0, r0, c8, c7, 0
constexpr uint32_t kLoadR0R1 = 0xE5910000;       // ldr r0, [r1]
constexpr uint32_t kLoadR0 = 0xE5900000;         // ldr r0, [r0]
constexpr uint32_t kJumpR3 = 0xE1A0F003;         // mov pc, r3

constexpr uint32_t CKEN = 0x41300004;
constexpr uint32_t kFailed = 0xFFFFFFFF;
// A megabyte of the virtual map that nothing maps (process slot 63).
constexpr uint32_t kFreeVa = 0x7F000000;

using End = sim::Cpu::Departure::End;

class CpuMmuTest : public ::testing::Test {
  protected:
    sim::Handheld machine{simtest::fastOptions({.code = true})};
    sim::Cpu& cpu = machine.cpu();
    sim::Bus& bus = machine.bus();

    // A fresh page of RAM; code there runs at its physical address, which
    // the kernel's uncached RAM section maps onto itself.
    uint32_t identityPage(const std::vector<uint32_t>& words) {
        uint32_t pa = machine.mmu().allocPages(1);
        EXPECT_NE(pa, 0u);
        for (size_t i = 0; i < words.size(); i++)
            bus.write32(pa + 4 * uint32_t(i), words[i]);
        EXPECT_EQ(machine.mmu().translate(pa), pa);
        return pa;
    }
    uint32_t load(std::vector<uint32_t> words) {
        uint32_t base = simtest::loadWords(cpu, std::move(words));
        EXPECT_NE(base, 0u);
        return base;
    }
    uint32_t& l1Entry(uint32_t va) {
        uint32_t ttb = machine.mmu().tableBase() & 0xFFFFC000;
        return *reinterpret_cast<uint32_t*>(bus.hostPointer(ttb + (va >> 20) * 4, 4));
    }
};

TEST_F(CpuMmuTest, WithTheMmuOffTheCoreSeesPhysicalAddresses) {
    // MMU off; a store to RAM and a load from the clock manager at their
    // physical addresses (the register block has no virtual mapping there);
    // MMU on again.
    uint32_t code = identityPage({kReadControlR4, kClearMR5, kWriteControlR5, kStoreR1, kLoadR6R2,
                                  kWriteControlR4, kMovR0R6, kRet});
    uint32_t target = machine.mmu().allocPages(1);
    ASSERT_FALSE(machine.mmu().translate(CKEN));
    EXPECT_EQ(cpu.call(code, {target, 0x12345678, CKEN}, true), bus.read32(CKEN));
    EXPECT_EQ(bus.read32(target), 0x12345678u);
    EXPECT_EQ(cpu.controlRegister() & 1, 1u);
    EXPECT_EQ(cpu.failedCalls(), 0u);
    // The program's own code is reached through the tables again.
    EXPECT_EQ(cpu.call(load({kRet}), {7}, true), 7u);
}

TEST_F(CpuMmuTest, WithTheMmuOffVirtualAddressesAreGone) {
    // MMU off, then a load from the kernel's cached RAM alias: nothing is
    // at that physical address.
    uint32_t code = identityPage({kReadControlR4, kClearMR5, kWriteControlR5, kLoadR0, kRet});
    EXPECT_EQ(cpu.call(code, {0x80000000}, true), kFailed);
    EXPECT_EQ(cpu.failedCalls(), 1u);
}

// The regions of the tables' view are kept while the MMU is off, but every
// access to them faults as if nothing were mapped; with the MMU on again
// they are reached as before.
TEST_F(CpuMmuTest, VirtualRegionsKeptWhileTheMmuIsOffFaultAndComeBackWithIt) {
    constexpr uint32_t kSetMR4 = 0xE3844001; // orr r4, r4, #1
    constexpr uint32_t kJumpR0 = 0xE1A0F000; // mov pc, r0
    const uint32_t alias = 0x80000000;       // the kernel's cached RAM alias
    const auto pa = machine.mmu().translate(alias);
    ASSERT_TRUE(pa);
    const uint32_t mmuOn = identityPage({kReadControlR4, kSetMR4, kWriteControlR4, kRet});
    const struct {
        const char* access;
        uint32_t insn;
    } cases[] = {{"load", kLoadR0}, {"store", kStoreR1}, {"jump", kJumpR0}};
    uint64_t failed = 0;
    for (const auto& c : cases) {
        uint32_t code = identityPage({kReadControlR4, kClearMR5, kWriteControlR5, c.insn, kRet});
        EXPECT_EQ(cpu.call(code, {alias, 0x12345678}, true), kFailed) << c.access;
        EXPECT_EQ(cpu.failedCalls(), ++failed) << c.access;
        EXPECT_EQ(cpu.controlRegister() & 1, 0u) << c.access;
        cpu.call(mmuOn, {}, true);
        EXPECT_EQ(cpu.controlRegister() & 1, 1u) << c.access;
        EXPECT_EQ(cpu.call(load({kLoadR0, kRet}), {alias}, true), bus.read32(*pa)) << c.access;
        EXPECT_EQ(cpu.failedCalls(), failed) << c.access;
    }
    EXPECT_NE(bus.read32(*pa), 0x12345678u);
}

TEST_F(CpuMmuTest, ATableEntryTakesEffectAtTheTlbInvalidation) {
    uint32_t page = machine.mmu().allocPages(1);
    bus.write32(page, 0xCAFEF00D);
    ASSERT_EQ(l1Entry(kFreeVa), 0u);
    uint32_t read = load({kLoadR0, kRet});
    uint32_t invalidateAndRead = load({kInvalidateTlb, kLoadR0R1, kRet});
    const uint32_t va = kFreeVa | (page & 0xFFFFF);

    // A section written into the table, as a program writes it: the core
    // does not see it before the TLBs are invalidated.
    l1Entry(kFreeVa) = (page & 0xFFF00000) | 0xC02;
    EXPECT_EQ(cpu.call(read, {va}, true), kFailed);
    EXPECT_EQ(cpu.call(invalidateAndRead, {0, va}, true), 0xCAFEF00Du);
    EXPECT_EQ(cpu.call(read, {va}, true), 0xCAFEF00Du);

    // Taken away again: still seen until the next invalidation.
    l1Entry(kFreeVa) = 0;
    EXPECT_EQ(cpu.call(read, {va}, true), 0xCAFEF00Du);
    EXPECT_EQ(cpu.call(invalidateAndRead, {0, va}, true), kFailed);
    EXPECT_EQ(cpu.failedCalls(), 2u);
}

// The kernel's own mapping services, used while the core is not running:
// however many changes come between two runs, the next run sees the tables
// as they stand when it starts.
TEST_F(CpuMmuTest, MappingChangesBetweenRunsTakeEffectAtTheNextRun) {
    sim::Mmu& mmu = machine.mmu();
    const uint32_t a = mmu.allocPages(1), b = mmu.allocPages(1);
    bus.write32(a, 0xAAAA0001);
    bus.write32(b, 0xBBBB0002);
    const uint32_t read = load({kLoadR0, kRet});
    const uint32_t va = kFreeVa, next = kFreeVa + 0x1000;

    ASSERT_TRUE(mmu.mapPage(va, a, true, true));
    EXPECT_EQ(cpu.call(read, {va}, true), 0xAAAA0001u);
    // Away, onto the other page, away, back, away and onto the other page
    // again; the neighbouring page mapped and taken away on the way.
    mmu.unmapPage(va);
    ASSERT_TRUE(mmu.mapPage(va, b, true, true));
    ASSERT_TRUE(mmu.mapRange(next, a, 1, true, true));
    mmu.unmapPage(va);
    ASSERT_TRUE(mmu.mapPage(va, a, true, true));
    mmu.unmapRange(va, 2);
    ASSERT_TRUE(mmu.mapPage(va, b, true, true));
    EXPECT_EQ(cpu.call(read, {va}, true), 0xBBBB0002u);
    EXPECT_EQ(cpu.call(read, {next}, true), kFailed);
    // Taken away: the next run faults there.
    mmu.unmapPage(va);
    EXPECT_EQ(cpu.call(read, {va}, true), kFailed);
    EXPECT_EQ(cpu.failedCalls(), 2u);
}

TEST_F(CpuMmuTest, AJumpToRamPlus8000WithTheMmuOffEntersTheKernel) {
    const uint32_t entry = machine.devices().ramBase() + 0x8000;
    uint32_t code = identityPage({kReadControlR4, kClearMR5, kWriteControlR5, kJumpR3});
    sim::Cpu::Departure d = cpu.enter(code, {0, 406, 0xA0000100, entry});
    EXPECT_EQ(d.end, End::Kernel);
    EXPECT_EQ(d.pc, entry);
    EXPECT_EQ(d.r[0], 0u);
    EXPECT_EQ(d.r[1], 406u);
    EXPECT_EQ(d.r[2], 0xA0000100u);
    EXPECT_EQ(d.cpsr & 0x1F, 0x1Fu);
    EXPECT_EQ(d.control & 1, 0u);
    EXPECT_TRUE(cpu.handedToKernel());
    // The handheld has stopped: no more calls.
    EXPECT_EQ(cpu.call(load({kRet}), {7}, true), kFailed);
}

// The kernel's start R may be any page of RAM (RAMADDR): the entry is
// R + 0x8000 with the tag list at R + 0x100 in r2. A jump there with r2
// pointing elsewhere is plain code (here one instruction and a loop, still
// running when its instructions are spent); the kernel's first instruction
// never runs.
TEST_F(CpuMmuTest, TheKernelEntryIsAtItsOwnRamStart) {
    constexpr uint32_t kClearR2 = 0xE3A02000;    // mov r2, #0
    constexpr uint32_t kBranchSelf = 0xEAFFFFFE; // b .
    const uint32_t ram = machine.devices().ramBase();
    struct Case {
        uint32_t start; // R
        uint32_t r2;
        End end;
    };
    const Case cases[] = {
        {ram + 0x1000000, ram + 0x1000100, End::Kernel},
        {ram + 0x2345000, ram + 0x2345100, End::Kernel},
        {ram + 0x1000000, ram + 0x100, End::Running},
        {ram + 0x1000000, ram + 0x1000104, End::Running},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " " << c.r2);
        sim::Handheld fresh{simtest::fastOptions({.code = true})};
        sim::Cpu& core = fresh.cpu();
        const uint32_t entry = c.start + 0x8000;
        fresh.bus().write32(entry, kClearR2);
        fresh.bus().write32(entry + 4, kBranchSelf);
        const uint32_t pa = fresh.mmu().allocPages(1);
        const uint32_t words[] = {kReadControlR4, kClearMR5, kWriteControlR5, kJumpR3};
        for (uint32_t i = 0; i < 4; i++)
            fresh.bus().write32(pa + 4 * i, words[i]);
        const sim::Cpu::Departure d = core.enter(pa, {0, 406, c.r2, entry}, 100000);
        const bool kernel = c.end == End::Kernel;
        EXPECT_EQ(d.end, c.end);
        EXPECT_EQ(d.pc, kernel ? entry : entry + 4);
        EXPECT_EQ(d.r[2], kernel ? c.r2 : 0u);
        EXPECT_EQ(core.handedToKernel(), kernel);
    }
}

TEST_F(CpuMmuTest, RamPlus8000WithTheMmuOnIsNoKernelEntry) {
    // The same address through the tables (the uncached RAM alias) is plain
    // code: here a return.
    const uint32_t entry = machine.devices().ramBase() + 0x8000;
    const uint32_t saved = bus.read32(entry);
    bus.write32(entry, kRet);
    EXPECT_EQ(cpu.call(entry, {5}, true), 5u);
    EXPECT_FALSE(cpu.handedToKernel());
    bus.write32(entry, saved);
}

} // namespace
