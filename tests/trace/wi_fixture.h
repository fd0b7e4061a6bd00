// A fresh simulated handheld for each WI test, on the fast clock, with
// scenario events placed relative to the moment the test schedules them, and
// the WI output checked line by line: the trace entries' time stamps (the
// clock counter) are checked to run forward and replaced by "TIME", and the
// "Loc=" line is checked against the handheld and the tracer's code.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/harness/scenario.h"
#include "sim/hw/bus.h"
#include "sim/hw/clock.h"
#include "sim/hw/cpu.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "tests/memory/machine_fixture.h"
#include "trace/settings.h"
#include "trace/trace_area.h"
#include "trace/wi.h"

namespace tracetest {

using memtest::hex;
using memtest::Lines;

// Interrupt controller and GPIO registers the tests set up.
constexpr uint32_t ICMR = 0x40D00004;
constexpr uint32_t GPDR0 = 0x40E0000C, GRER0 = 0x40E00030;
constexpr unsigned kOsTimerSource = 7, kGpioxSource = 10, kTickSource = 26;

// A routine of device.exe's code: where the scenario's driver accesses run.
constexpr uint32_t kDriverPc = (3u << 25) + 0x10100;

class WiTest : public memtest::MachineTest {
  protected:
    void SetUp() override {
        memtest::MachineTest::SetUp();
        resetSettings();
    }
    void TearDown() override {
        resetSettings();
        memtest::MachineTest::TearDown();
    }

    sim::Bus& bus() { return machine().bus(); }

    // The WI settings back at their defaults.
    static void resetSettings() { traceSettings = TraceSettings{}; }

    // The system tick stops (OS timer match 0 masked in the interrupt
    // controller), so that only the test's own events interrupt.
    void stopSystemTick() { bus().write32(ICMR, bus().read32(ICMR) & ~(1u << kTickSource)); }
    void unmaskSource(unsigned source) { bus().write32(ICMR, bus().read32(ICMR) | 1u << source); }

    // Adds a scenario event ms milliseconds after the system tick that began
    // the current millisecond (the report wakes on every tick).
    void at(double ms, nlohmann::json event) {
        event["atMs"] = double(machine().clock().nowNs() / 1000000) + ms;
        machine().scenario().add(nlohmann::json::array({event}));
    }
    void irqPulse(double ms, unsigned source) {
        at(ms, {{"type", "irq"}, {"source", source}, {"asserted", true}});
        at(ms + 0.25, {{"type", "irq"}, {"source", source}, {"asserted", false}});
    }
    void driverRead(double ms, uint32_t pa, unsigned size, uint32_t insn = 0) {
        nlohmann::json e = {{"type", "driverAccess"},
                            {"pc", kDriverPc},
                            {"address", pa},
                            {"access", "read"},
                            {"size", size}};
        if (insn) e["insn"] = insn;
        at(ms, e);
    }
    void driverWrite(double ms, uint32_t pa, uint32_t value) {
        at(ms, {{"type", "driverAccess"},
                {"pc", kDriverPc},
                {"address", pa},
                {"access", "write"},
                {"value", value}});
    }

    // The address the simulated kernel's drivers reach physical memory at.
    uint32_t driverAlias(uint32_t pa) { return eval("P2V(" + std::to_string(pa) + ")"); }

    // RAM of the test: program address, physical address, driver's alias.
    struct Memory {
        uint32_t va, pa, alias;
    };
    Memory ram(uint32_t firstWord) {
        Scratch s = scratch(0x1000);
        dev::write32(s.va, firstWord);
        return {s.va, s.pa, driverAlias(s.pa)};
    }

    // The lines of the trace entries with "TIME" for their time stamps,
    // which must be eight hex digits that never go back.
    static Lines timesReplaced(const Lines& lines) {
        static const std::regex entry("^([0-9a-f]{8}): (irq|insn|debug) .*");
        Lines out;
        uint32_t last = 0;
        for (const std::string& line : lines) {
            std::smatch m;
            if (std::regex_match(line, m, entry)) {
                const uint32_t t = uint32_t(std::stoul(m[1].str(), nullptr, 16));
                EXPECT_GE(t, last) << line;
                last = t;
                out.push_back("TIME" + line.substr(8));
            } else {
                out.push_back(line);
            }
        }
        return out;
    }

    // The "Loc=" line as it must be: the vector slots and the system's
    // handlers from the handheld, the stubs and handlers laid out as the
    // tracer's code is, at the handler block and trace area that this run
    // allocated (read from the line itself).
    std::string expectedLoc(const std::string& printed) {
        unsigned v[14] = {};
        const int n = std::sscanf(printed.c_str(),
                                  "Loc=%x,%x Old=%x,%x data=%x hdls=%x/%x,%x/%x "
                                  "sizes=%x,%x,%x,%x,%x",
                                  &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                                  &v[9], &v[10], &v[11], &v[12], &v[13]);
        EXPECT_EQ(n, 14) << printed;
        const uint32_t area = v[4], irqStub = v[5];
        const uint32_t vectors = driverAlias(machine().mmu().vectorPagePhys());
        auto off = [](const char* label) { return uint32_t(trace_blob.offsetOf(label)); };
        const uint32_t stubs = off("wiStubsEnd") - off("irqStub");
        const uint32_t handlers = off("wiHandlersEnd") - off("wiIrqHandler");
        const uint32_t irqHandler = irqStub + stubs;
        // Both blocks begin a page; both are reached through a cached
        // kernel section.
        EXPECT_EQ((irqStub - SLOTS_SIZE) & 0xFFF, 0u);
        EXPECT_EQ((area - TRACE_STACKS_SIZE) & 0xFFF, 0u);
        EXPECT_GE(area, 0x80000000u);
        EXPECT_GE(irqStub, 0x80000000u);
        char line[256];
        std::snprintf(line, sizeof line,
                      "Loc=%08x,%08x Old=%08x,%08x data=%08x hdls=%08x/%08x,%08x/%08x "
                      "sizes=%08x,%08x,%08x,%08x,%08x",
                      vectors + 0x418, vectors + 0x410, machine().cpu().kernelSymbol("sim_irq"),
                      machine().cpu().kernelSymbol("sim_data_abort"), area, irqStub, irqHandler,
                      irqStub + off("abortStub") - off("irqStub"),
                      irqHandler + off("wiAbortHandler") - off("wiIrqHandler"),
                      off("abortStub") - off("irqStub"), off("prefetchStub") - off("irqStub"),
                      stubs, handlers, SLOTS_SIZE + stubs + handlers);
        return line;
    }

    // The whole output of a WI run: the optional tracing line, the set-up
    // lines, the entries, the tear-down lines, the entries that came after
    // the last look at the ring, and the summary.
    Lines framed(const Lines& printed, const std::string& willSet, const Lines& entries,
                 const std::string& summary, const Lines& drained = {}) {
        Lines out;
        if (!willSet.empty()) out.push_back(willSet);
        const size_t loc = out.size();
        out.push_back(loc < printed.size() ? expectedLoc(printed[loc]) : "Loc=...");
        out.insert(out.end(), {"Replacing windows exception handlers...",
                               "Finished installing exception handlers."});
        out.insert(out.end(), entries.begin(), entries.end());
        out.insert(out.end(), {"Restoring windows exception handlers...",
                               "Finished restoring windows exception handlers."});
        out.insert(out.end(), drained.begin(), drained.end());
        out.push_back(summary);
        return out;
    }

    // Runs the WI line and compares its whole output.
    void expectWi(const std::string& line, const std::string& willSet, const Lines& entries,
                  const std::string& summary) {
        const Lines printed = timesReplaced(run(line));
        EXPECT_EQ(printed, framed(printed, willSet, entries, summary));
    }
};

} // namespace tracetest
