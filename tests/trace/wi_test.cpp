// WI on the simulated handheld: the system keeps running (its tick, the
// scenario's interrupts, GPIO edges and driver accesses) while the tracer's
// handlers are installed, and every run's whole output is compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/devmem.h"
#include "sim/hw/devices.h"
#include "tests/trace/wi_fixture.h"

namespace tracetest {
namespace {

const std::string kNoTracing;

std::string handled(unsigned irqs, unsigned aborts, unsigned prefetches, unsigned lost = 0,
                    unsigned errors = 0) {
    return "Handled " + std::to_string(irqs) + " irq, " + std::to_string(aborts) + " abort, " +
           std::to_string(prefetches) + " prefetch, " + std::to_string(lost) + " lost, " +
           std::to_string(errors) + " errors";
}

std::string willSet(uint32_t dbr0, uint32_t dbr1, uint32_t dbcon, uint32_t ibcr0, uint32_t ibcr1) {
    return "Will set software tracing to:" + hex(dbr0) + " " + hex(dbr1) + " " + hex(dbcon) + " " +
           hex(ibcr0) + " " + hex(ibcr1);
}

std::string debugLine(uint32_t pc, uint32_t insn, const char* name, uint32_t rd, uint32_t rn) {
    return "TIME: debug " + hex(pc) + ": " + hex(insn) + "(" + name + ") " + hex(rd) + " " +
           hex(rn);
}

std::string insnLine(uint32_t pc, uint32_t v1, uint32_t v2) {
    return "TIME: insn " + hex(pc) + ": " + hex(v1) + " " + hex(v2);
}

// --- Interrupts ---------------------------------------------------------------

// With every setting at its default only interrupts are traced: the system's
// 1 ms tick (OS timer match 0, source 26) and a pulse of source 7.
TEST_F(WiTest, DefaultsTraceTheSystemTickAndAnInterrupt) {
    unmaskSource(kOsTimerSource);
    irqPulse(300.5, kOsTimerSource);
    const Lines printed = timesReplaced(run("WI 1"));
    // One tick a millisecond for the one to two clock units of the period;
    // the tick that ends the period is reported with the summary.
    const std::string tick = "TIME: irq 26(TMR0)";
    const auto restored =
        std::find(printed.begin(), printed.end(), "Finished restoring windows exception handlers.");
    const auto ticks = std::count(printed.begin(), restored, tick);
    const auto late = std::count(restored, printed.end(), tick);
    EXPECT_GE(ticks, 838);
    EXPECT_LE(ticks, 2 * 839);
    EXPECT_LE(late, 1);
    Lines entries(ticks, tick);
    entries.insert(entries.begin() + 300, "TIME: irq 7(OS Timer)");
    EXPECT_EQ(printed, framed(printed, kNoTracing, entries,
                              handled(unsigned(ticks + late) + 1, 0, 0), Lines(late, tick)));
}

TEST_F(WiTest, TickEntriesAreOneMillisecondOfClockCounterApart) {
    // 416 MHz, the clock counter once every 64 cycles: 6500 a millisecond.
    const Lines printed = run("WI 0");
    std::vector<uint32_t> times;
    for (const std::string& line : printed)
        if (line.size() > 10 && line.substr(8) == ": irq 26(TMR0)")
            times.push_back(uint32_t(std::stoul(line.substr(0, 8), nullptr, 16)));
    ASSERT_GE(times.size(), 2u);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 6495u) << i;
        EXPECT_LE(times[i] - times[i - 1], 6505u) << i;
    }
}

// A rising edge of GPIO 5 latches in GEDR0 and raises source 10; with GPIO
// demultiplexing the edge itself is traced too, as source 34 + 5.
TEST_F(WiTest, GpioEdgeWithAndWithoutDemultiplexing) {
    struct Case {
        uint32_t irqGpio;
        Lines entries;
    };
    const Case cases[] = {
        {1, {"TIME: irq 10(GPIOx)", "TIME: irq 39(gpio 5)"}},
        {0, {"TIME: irq 10(GPIOx)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("IRQGPIO " + std::to_string(c.irqGpio));
        stopSystemTick();
        unmaskSource(kGpioxSource);
        bus().write32(GPDR0, bus().read32(GPDR0) & ~(1u << 5)); // an input
        bus().write32(GRER0, bus().read32(GRER0) | 1u << 5);    // rising edges latch
        at(0, {{"type", "pin"}, {"gpio", 5}, {"level", 0}});
        at(200.5, {{"type", "pin"}, {"gpio", 5}, {"level", 1}});
        run("SET IRQGPIO " + std::to_string(c.irqGpio));
        expectWi("WI 1", kNoTracing, c.entries, handled(1, 0, 0));
    }
}

TEST_F(WiTest, IgnoredSourceIsCountedButNotTraced) {
    stopSystemTick();
    unmaskSource(kOsTimerSource);
    run("SET II 7 1");
    irqPulse(100.5, kOsTimerSource);
    irqPulse(400.5, 8 /* GPIO0 */);
    unmaskSource(8);
    expectWi("WIRQ 1", kNoTracing, {"TIME: irq 8(GPIO0)"}, handled(2, 0, 0));
}

// --- Data breakpoints ----------------------------------------------------------

// A driver's load under TRACE: the entry holds the instruction, its name and
// the values of its Rd (what was loaded) and Rn (the address) registers.
TEST_F(WiTest, DriverLoadsUnderTrace) {
    struct Case {
        unsigned size;
        uint32_t insn; // 0: the plain load of the size
        uint32_t traced, rd;
        const char* name;
    };
    const Case cases[] = {
        {2, 0, 0xE1D100B0, 0xABCD, "ldrh"},           // ldrh r0, [r1]
        {4, 0xE8910001, 0xE8910001, 0x1234ABCD, "?"}, // ldmia r1, {r0}: a block transfer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stopSystemTick();
        const Memory m = ram(0x1234ABCD);
        traceSettings.trace = m.alias;
        driverRead(100.5, m.pa, c.size, c.insn);
        expectWi("WI 1", willSet(m.alias, 0, 2, 0, 0),
                 {debugLine(kDriverPc, c.traced, c.name, c.rd, m.alias)}, handled(0, 1, 0));
    }
}

TEST_F(WiTest, StoresOnlyLetLoadsPass) {
    stopSystemTick();
    const Memory m = ram(7);
    traceSettings.trace = m.alias;
    traceSettings.traceType = 1;
    driverRead(100.5, m.pa, 4);
    driverWrite(200.5, m.pa, 0x55);
    expectWi("WI 1", willSet(m.alias, 0, 1, 0, 0),
             {debugLine(kDriverPc, 0xE5810000, "str", 0x55, m.alias)}, handled(0, 1, 0));
    EXPECT_EQ(dev::read32(m.va), 0x55u);
}

// With a mask, DBR1 holds it and the second address is not used.
TEST_F(WiTest, MaskMatchesTheLowBitsAndSetsTheSecondAddressAside) {
    stopSystemTick();
    const Memory m = ram(0x11111111);
    dev::write32(m.va + 0x40, 0x22222222);
    traceSettings.trace = m.alias;
    traceSettings.traceMask = 0xFF;
    traceSettings.trace2 = m.alias + 0x800;
    driverRead(100.5, m.pa + 0x40, 4);
    driverRead(200.5, m.pa + 0x800, 4);
    expectWi("WI 1", willSet(m.alias, 0xFF, 0x102, 0, 0),
             {debugLine(kDriverPc, 0xE5910000, "ldr", 0x22222222, m.alias + 0x40)},
             handled(0, 1, 0));
}

TEST_F(WiTest, SecondAddressHasItsOwnType) {
    stopSystemTick();
    const Memory m = ram(0x11111111);
    dev::write32(m.va + 0x800, 0x33333333);
    traceSettings.trace = m.alias;
    traceSettings.trace2 = m.alias + 0x800;
    traceSettings.trace2Type = 3; // loads only
    driverRead(100.5, m.pa, 1);
    driverRead(200.5, m.pa + 0x800, 4);
    driverWrite(300.5, m.pa + 0x800, 0x44);
    expectWi("WI 1", willSet(m.alias, m.alias + 0x800, 0x0E, 0, 0),
             {debugLine(kDriverPc, 0xE5D10000, "ldrb", 0x11, m.alias),
              debugLine(kDriverPc, 0xE5910000, "ldr", 0x33333333, m.alias + 0x800)},
             handled(0, 2, 0));
}

TEST_F(WiTest, IgnoredPcIsCountedWithoutAnEntry) {
    stopSystemTick();
    const Memory m = ram(1);
    traceSettings.trace = m.alias;
    run("SET TRACEIGNORE 0x1000 " + std::to_string(kDriverPc));
    driverRead(100.5, m.pa, 4);
    expectWi("WI 1", willSet(m.alias, 0, 2, 0, 0), {}, handled(0, 1, 0));
}

// An abort that is no debug event (the driver's load from address 0, which
// nothing maps) is passed to the system's handler unchanged: the tracer
// counts nothing, and the system's handler ends the driver's routine.
TEST_F(WiTest, OrdinaryAbortReachesTheSystemsHandler) {
    stopSystemTick();
    const Memory m = ram(5);
    traceSettings.trace = m.alias + 0x100;
    driverRead(100.5, m.pa, 4, 0xE5900000); // ldr r0, [r0]: r0 = 0
    const uint64_t failed = machine().cpu().failedCalls();
    expectWi("WI 1", willSet(m.alias + 0x100, 0, 2, 0, 0), {}, handled(0, 0, 0));
    EXPECT_EQ(machine().cpu().failedCalls(), failed + 1);
}

// 8193 data breakpoint hits within one tick, while the report sleeps: the
// ring keeps 8192 and the one it had no room for is reported lost.
TEST_F(WiTest, FullRingLosesTheEntriesItHasNoRoomFor) {
    stopSystemTick();
    const Memory m = ram(0x0BADF00D);
    traceSettings.trace = m.alias;
    nlohmann::json e = {{"type", "driverAccess"},
                        {"pc", kDriverPc},
                        {"address", m.pa},
                        {"access", "read"},
                        {"repeat", {{"everyMs", 0.0001}, {"count", 8193}}}};
    at(100.05, e);
    Lines entries(1, "overflowed 1 traces");
    entries.insert(entries.end(), 8192,
                   debugLine(kDriverPc, 0xE5910000, "ldr", 0x0BADF00D, m.alias));
    expectWi("WI 1", willSet(m.alias, 0, 2, 0, 0), entries, handled(0, 8193, 0, 1));
}

// --- Instruction breakpoints --------------------------------------------------

// A breakpoint on the driver's load: one entry at the instruction, one at the
// next one where the breakpoint is re-armed; register 13 is the exception's
// return address, 14 is no saved register.
TEST_F(WiTest, InstructionBreakpointGivesTwoEntriesPerExecution) {
    stopSystemTick();
    const Memory m = ram(9);
    traceSettings.insn = kDriverPc;
    traceSettings.insnReg1 = 13;
    traceSettings.insnReg2 = 14;
    driverRead(100.5, m.pa, 4);
    driverRead(200.5, m.pa, 4);
    const Lines once = {insnLine(kDriverPc, kDriverPc + 4, 0xDEADBEEF),
                        insnLine(kDriverPc + 4, kDriverPc + 8, 0xDEADBEEF)};
    Lines twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    expectWi("WI 1", willSet(0, 0, 0, kDriverPc | 1, 0), twice, handled(0, 0, 4));
}

TEST_F(WiTest, InstructionBreakpointReportsTheDriversRegisters) {
    stopSystemTick();
    const Memory m = ram(0x600DCAFE);
    traceSettings.insn = kDriverPc;
    traceSettings.insnReenable = kDriverPc + 4;
    traceSettings.insnReg1 =
        0; // r0: the value, loaded only once the breakpoint has let the load run
    traceSettings.insnReg2 = 1; // r1: the address
    driverRead(100.5, m.pa, 4);
    expectWi("WI 1", willSet(0, 0, 0, kDriverPc | 1, 0),
             {insnLine(kDriverPc, 0, m.alias), insnLine(kDriverPc + 4, 0x600DCAFE, m.alias)},
             handled(0, 0, 2));
}

TEST_F(WiTest, SecondBreakpointAloneArmsNothing) {
    stopSystemTick();
    const Memory m = ram(3);
    traceSettings.insn2 = kDriverPc;
    driverRead(100.5, m.pa, 4);
    expectWi("WI 1", kNoTracing, {}, handled(0, 0, 0));
}

// --- Period, restoring, failures ----------------------------------------------

// A period of 0 ends when the clock moves to its next unit.
TEST_F(WiTest, PeriodZeroRunsToTheNextClockUnit) {
    stopSystemTick();
    unmaskSource(kOsTimerSource);
    // Start just after a unit begins: 2^23 x 100 ns = 838.8608 ms.
    const uint64_t unit = uint64_t(1) << 23;
    const uint64_t ft = machine().clock().fileTimeNow();
    Sleep(uint32_t((unit - ft % unit) / 10000) + 1);
    irqPulse(830.5, kOsTimerSource); // still inside the unit
    expectWi("WI 0", kNoTracing, {"TIME: irq 7(OS Timer)"}, handled(1, 0, 0));
}

struct Snapshot {
    std::vector<uint32_t> words;
    uint32_t pages;
    bool operator==(const Snapshot&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
        out << "vectors";
        for (uint32_t w : s.words)
            out << ' ' << hex(w);
        return out << ", " << s.pages << " pages";
    }
};

class WiRestoreTest : public WiTest {
  protected:
    Snapshot snapshot() {
        Snapshot s;
        const uint32_t vp = machine().mmu().vectorPagePhys();
        for (uint32_t off = 0; off < 0x20; off += 4)
            s.words.push_back(bus().read32(vp + off));
        for (uint32_t off = 0x400; off < 0x420; off += 4)
            s.words.push_back(bus().read32(vp + off));
        s.pages = machine().kernel().pagesInUse();
        return s;
    }
};

// The vector page, the handler words and the allocations are as they were.
TEST_F(WiRestoreTest, VectorsAndMemoryAreAsBefore) {
    const Snapshot before = snapshot();
    traceSettings.trace = driverAlias(0x40E00000);
    traceSettings.insn = kDriverPc;
    run("WI 0");
    EXPECT_EQ(snapshot(), before);
    // The debug unit is off again.
    EXPECT_EQ(machine().cpu().cp14Register(10, 0) & 0x80000000u, 0u);
    EXPECT_EQ(machine().cpu().cp15DebugRegister(4), 0u);
    EXPECT_EQ(machine().cpu().cp15DebugRegister(8), 0u);
}

// Without a console the entries are consumed, nothing is shown, and the
// system's handlers and the memory come back all the same.
TEST_F(WiRestoreTest, WithoutAConsoleNothingIsShown) {
    const Snapshot before = snapshot();
    outputHook = nullptr;
    unmaskSource(kOsTimerSource);
    irqPulse(100.5, kOsTimerSource);
    run("WI 1");
    outputHook = memtest::record;
    EXPECT_EQ(memtest::console().take(), Lines{});
    EXPECT_EQ(snapshot(), before);
}

TEST_F(WiRestoreTest, UnknownIrqVectorInstallsNothing) {
    stopSystemTick(); // no interrupt may come through the broken vector
    const uint32_t vp = machine().mmu().vectorPagePhys();
    bus().write32(vp + 0x18, 0xEA0000FE); // b 0x400: no load of pc
    const Snapshot before = snapshot();
    EXPECT_EQ(run("WI 1"), Lines{"[Warning] Unknown irq instruction ea0000fe"});
    EXPECT_EQ(snapshot(), before);
}

// Too little memory for the data block: the handler block is given back.
TEST_F(WiRestoreTest, NoMemoryForTheBlocks) {
    const testsupport::ProfileFile small("hw6515", [](nlohmann::json& p) {
        p["memory"]["availPhys"] = 16 * 4096; // the handler block fits, the data block does not
    });
    start(small.path());
    const Snapshot before = snapshot();
    EXPECT_EQ(run("WI 1"), Lines{"[Warning] Can't allocate memory for irq stack"});
    EXPECT_EQ(snapshot(), before);
}

// The kernel's cached sections of RAM made uncached, as a table written by
// some other program might leave them: the blocks have no cached alias for
// the handlers to run from, so nothing is installed and they are given back.
TEST_F(WiRestoreTest, NoCachedAliasForTheBlocks) {
    const uint32_t ttb = machine().mmu().tableBase() & 0xFFFFC000;
    const uint32_t ramMb = machine().devices().ramBase() >> 20;
    const uint32_t ramMbs = machine().devices().ramSize() >> 20;
    unsigned patched = 0;
    for (uint32_t i = 0; i < 4096; i++) {
        const uint32_t d = bus().read32(ttb + 4 * i);
        if ((d & 3) == 2 && (d & 0xC) == 0xC && (d >> 20) - ramMb < ramMbs) {
            bus().write32(ttb + 4 * i, d & ~0xCu);
            patched++;
        }
    }
    ASSERT_GT(patched, 0u);
    const Snapshot before = snapshot();
    EXPECT_EQ(run("WI 1"), Lines{"[Warning] Can't find vm addr of alloc'd physical ram."});
    EXPECT_EQ(snapshot(), before);
}

// The console's client leaves at one of the lines around the period (the
// console hook throws there): the system's handlers go back before the
// blocks that hold the tracer's are freed.
class WiConsoleGone : public WiRestoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WiConsoleGone, HandlersAndMemoryAreAsBefore) {
    const Snapshot before = snapshot();
    {
        const memtest::ConsoleGoneAt gone(GetParam(), memtest::ConsoleGoneAt::is);
        EXPECT_THROW(executeLine("WI 0", 7), OutputGone);
    }
    memtest::console().take();
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Lines, WiConsoleGone,
                         ::testing::Values("Replacing windows exception handlers...",
                                           "Finished installing exception handlers.",
                                           "Restoring windows exception handlers...",
                                           "Finished restoring windows exception handlers."));

TEST_F(WiRestoreTest, MissingPeriod) {
    EXPECT_EQ(run("WI"), Lines{"[Error] line 7: Expected <seconds>"});
}

} // namespace
} // namespace tracetest
