// Scenario interrupts reach the handlers at their own time, as on a device:
// a train of GPIO pulses raises one interrupt per rising edge on either
// clock, at any rate the handlers keep up with, whether the program sleeps
// or runs a routine, and so does a train of pulses on a device's line;
// edges that come while the source is masked are merged in GEDR, as the
// hardware merges them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "sim/harness/scenario.h"
#include "sim/hw/bus.h"
#include "sim/hw/clock.h"
#include "sim/hw/cpu.h"
#include "tests/sim/sim_test_util.h"

namespace {

constexpr uint32_t ICMR = 0x40D00004, GRER0 = 0x40E00030, GEDR0 = 0x40E00048;
constexpr unsigned kGpio = 5, kGpioxSource = 10, kLineSource = 7;
constexpr unsigned kPulses = 200;
constexpr double kStartMs = 20; // after the handheld is built, on the real clock

// How a pulse reaches the interrupt controller: a GPIO pin whose rising
// edges latch (GPIO 5, source 10), or a device's line held asserted for
// the pulse (source 7).
enum class Pulse { Edge, Line };

// A handheld without the system tick (every interrupt is the pulses'): from
// the start the pulses come, period ms apart and half of it high. With the
// source masked, their interrupts wait.
std::unique_ptr<sim::Handheld> withPulses(sim::ClockMode clock, double periodMs, bool masked,
                                          Pulse pulse = Pulse::Edge) {
    const unsigned source = pulse == Pulse::Edge ? kGpioxSource : kLineSource;
    auto level = [&](double atMs, bool high) {
        nlohmann::json e = {{"atMs", atMs},
                            {"repeat", {{"everyMs", periodMs}, {"count", kPulses}}}};
        if (pulse == Pulse::Edge) {
            e["type"] = "pin";
            e["gpio"] = kGpio;
            e["level"] = high ? 1 : 0;
        } else {
            e["type"] = "irq";
            e["source"] = kLineSource;
            e["asserted"] = high;
        }
        return e;
    };
    testsupport::ProfileFile profile("hw6515", [&](nlohmann::json& p) {
        p["systemTick"] = false;
        p["scenario"] = nlohmann::json::array({
            {{"atMs", 0}, {"type", "write"}, {"address", GRER0}, {"value", 1u << kGpio}},
            {{"atMs", 0},
             {"type", "write"},
             {"address", ICMR},
             {"value", masked ? 0u : 1u << source}},
            level(kStartMs, true),
            level(kStartMs + periodMs / 2, false),
        });
    });
    sim::Options o = simtest::fastOptions({.code = true});
    o.clock = clock;
    o.profile = profile.path();
    return std::make_unique<sim::Handheld>(o);
}

uint64_t trainNs(double periodMs) {
    return uint64_t((kStartMs + kPulses * periodMs + 5) * 1e6);
}

class PulseTrain : public ::testing::TestWithParam<std::tuple<sim::ClockMode, double>> {};

TEST_P(PulseTrain, EveryEdgeReachesTheHandlersWhileTheProgramSleeps) {
    const auto [clock, periodMs] = GetParam();
    auto m = withPulses(clock, periodMs, false);
    m->clock().sleepNs(trainNs(periodMs));
    EXPECT_EQ(m->scenario().pendingEvents(), 0u);
    EXPECT_EQ(m->cpu().irqCount(), kPulses);
    EXPECT_EQ(m->bus().read32(GEDR0), 0u);
}

TEST_P(PulseTrain, EveryEdgeReachesTheHandlersWhileARoutineRuns) {
    const auto [clock, periodMs] = GetParam();
    auto m = withPulses(clock, periodMs, false);
    // subs r0, r0, #1; bne back; mov pc, lr: runs until r0 is spent.
    const uint32_t spin = simtest::loadWords(m->cpu(), {0xE2500001, 0x1AFFFFFD, 0xE1A0F00E});
    m->cpu().setInstructionBudget(4000000000u);
    const uint64_t end = trainNs(periodMs);
    while (m->clock().nowNs() < end)
        ASSERT_EQ(m->cpu().call(spin, {200000}, true), 0u);
    m->clock().sleepNs(1000000);
    EXPECT_EQ(m->scenario().pendingEvents(), 0u);
    EXPECT_EQ(m->cpu().irqCount(), kPulses);
}

// A device's line held for each pulse: the kernel masks the source until its
// device lets go, so each pulse is one interrupt however many times the
// system looks in between.
TEST_P(PulseTrain, EveryLinePulseIsOneInterrupt) {
    const auto [clock, periodMs] = GetParam();
    auto m = withPulses(clock, periodMs, false, Pulse::Line);
    m->clock().sleepNs(trainNs(periodMs));
    EXPECT_EQ(m->scenario().pendingEvents(), 0u);
    EXPECT_EQ(m->cpu().irqCount(), kPulses);
    EXPECT_NE(m->bus().read32(ICMR) & 1u << kLineSource, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PulseTrain,
    ::testing::Combine(::testing::Values(sim::ClockMode::Real, sim::ClockMode::Fast),
                       ::testing::Values(0.5, 0.2)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == sim::ClockMode::Real ? "Real" : "Fast") +
               (std::get<1>(info.param) == 0.5 ? "2kHz" : "5kHz");
    });

// Edges while the source is masked latch once in GEDR: unmasked, the source
// raises one interrupt for all of them.
TEST(PulseMerging, EdgesWhileMaskedAreOneInterrupt) {
    for (sim::ClockMode clock : {sim::ClockMode::Real, sim::ClockMode::Fast}) {
        auto m = withPulses(clock, 0.2, true);
        m->clock().sleepNs(trainNs(0.2));
        EXPECT_EQ(m->cpu().irqCount(), 0u);
        EXPECT_EQ(m->bus().read32(GEDR0), 1u << kGpio);
        m->bus().write32(ICMR, 1u << kGpioxSource);
        m->clock().sleepNs(2000000);
        EXPECT_EQ(m->cpu().irqCount(), 1u);
        EXPECT_EQ(m->bus().read32(GEDR0), 0u);
    }
}

} // namespace
