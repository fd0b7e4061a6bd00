// Entering code that never returns: the hand-off to a loaded kernel, in the
// core (Cpu::enter) and through the platform call (cpu::armEnter).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/cpu.h"
#include "sim/handheld.h"
#include "sim/hw/cpu.h"
#include "tests/sim/sim_test_util.h"

namespace {

constexpr uint32_t kRet = 0xE1A0F00E;        // mov pc, lr
constexpr uint32_t kBranchSelf = 0xEAFFFFFE; // b .
constexpr uint32_t kAddR0R1 = 0xE0800001;    // add r0, r0, r1
constexpr uint32_t kAddR0R3 = 0xE0800003;    // add r0, r0, r3
constexpr uint32_t kLoadR0 = 0xE5900000;     // ldr r0, [r0]

using End = sim::Cpu::Departure::End;

class CpuEnterTest : public ::testing::Test {
  protected:
    sim::Handheld machine{simtest::fastOptions({.code = true})};
    sim::Cpu& cpu = machine.cpu();

    uint32_t load(std::vector<uint32_t> words) {
        ArmBlob blob{reinterpret_cast<const unsigned char*>(words.data()), words.size() * 4,
                     nullptr, 0};
        uint32_t base = cpu.loadProgramCode(blob);
        EXPECT_NE(base, 0u);
        return base;
    }
};

TEST_F(CpuEnterTest, CodeThatKeepsRunningIsLeftRunningInTheCallersModeAndMasks) {
    uint32_t entry = load({kAddR0R1, kAddR0R3, kBranchSelf});
    sim::Cpu::Departure d = cpu.enter(entry, {1, 20, 0, 300}, 10'000);
    EXPECT_EQ(d.end, End::Running);
    EXPECT_EQ(d.pc, entry + 8);
    EXPECT_EQ(d.r[0], 321u);
    EXPECT_EQ(d.r[1], 20u);
    EXPECT_EQ(d.cpsr & 0xDF, 0x1Fu); // system mode, I and F as they were, ARM state
    EXPECT_EQ(d.detail, "");
    EXPECT_EQ(cpu.failedCalls(), 0u);
    // The core stays usable for the tests that look at what the code left.
    EXPECT_EQ(cpu.call(load({kRet}), {7}, true), 7u);
}

TEST_F(CpuEnterTest, CodeThatComesBackAndCodeThatFaultsAreTold) {
    EXPECT_EQ(cpu.enter(load({kRet}), {}).end, End::Returned);

    sim::Cpu::Departure d = cpu.enter(load({kLoadR0, kBranchSelf}), {0xDEAD0000});
    EXPECT_EQ(d.end, End::Failed);
    EXPECT_NE(d.detail, "");
    EXPECT_EQ(cpu.failedCalls(), 1u);

    // A fifth argument is on the stack, as for a call: ldr r0, [sp]
    d = cpu.enter(load({0xE59D0000, kRet}), {1, 2, 3, 4, 5});
    EXPECT_EQ(d.end, End::Returned);
    EXPECT_EQ(d.r[0], 5u);
}

struct HandedOver {
    sim::Cpu::Departure departure;
};

TEST_F(CpuEnterTest, ThePlatformCallGivesTheMachineAwayForGood) {
    uint32_t entry = load({kAddR0R1, kBranchSelf});
    cpu.setInstructionBudget(10'000);
    cpu.setHandOverHandler([](const sim::Cpu::Departure& d) { throw HandedOver{d}; });
    try {
        cpu::armEnter(entry, {40, 2});
        FAIL() << "armEnter came back";
    } catch (const HandedOver& h) {
        EXPECT_EQ(h.departure.end, End::Running);
        EXPECT_EQ(h.departure.r[0], 42u);
        EXPECT_EQ(h.departure.pc, entry + 4);
    }
}

// The process a hand-off ends: a handheld whose code is entered for good.
[[noreturn]] void enterForGood() {
    sim::Handheld machine{simtest::fastOptions({.code = true})};
    uint32_t words[] = {kBranchSelf};
    ArmBlob blob{reinterpret_cast<const unsigned char*>(words), 4, nullptr, 0};
    uint32_t entry = machine.cpu().loadProgramCode(blob);
    machine.cpu().setInstructionBudget(1000);
    cpu::armEnter(entry);
}

TEST(CpuEnterDeathTest, WithoutAHandlerTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(enterForGood(), ::testing::ExitedWithCode(0),
                "cpu: the machine was handed to the code at [0-9a-f]+; still running at pc "
                "[0-9a-f]+\n");
}

} // namespace
