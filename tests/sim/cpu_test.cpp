// The emulated XScale core: the program's low-level routines, the coprocessor
// traps, faults and runaways, the mirror of the translation tables and
// interrupts through the vector page.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "platform/cpu.h"
#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/cpu.h"
#include "sim/hw/cpu/core.h"
#include "sim/hw/devices.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "sim/profile.h"
#include "tests/sim/sim_test_util.h"

namespace {

// Hand-assembled instructions for small test routines.
constexpr uint32_t kRet = 0xE1A0F00E;             // mov pc, lr
constexpr uint32_t kReadDacr = 0xEE130F10;        // mrc p15, 0, r0, c3, c0, 0
constexpr uint32_t kReadFsr = 0xEE150F10;         // mrc p15, 0, r0, c5, c0, 0
constexpr uint32_t kReadControl = 0xEE110F10;     // mrc p15, 0, r0, c1, c0, 0
constexpr uint32_t kReadCclkcfg = 0xEE160E10;     // mrc p14, 0, r0, c6, c0, 0
constexpr uint32_t kWritePmnc = 0xEE000E11;       // mcr p14, 0, r0, c0, c1, 0
constexpr uint32_t kReadCcnt = 0xEE110E11;        // mrc p14, 0, r0, c1, c1, 0
constexpr uint32_t kReadIbcr0 = 0xEE1E0F18;       // mrc p15, 0, r0, c14, c8, 0
constexpr uint32_t kWriteIbcr0 = 0xEE0E0F18;      // mcr p15, 0, r0, c14, c8, 0
constexpr uint32_t kLoadR0 = 0xE5900000;          // ldr r0, [r0]
constexpr uint32_t kStoreR1 = 0xE5801000;         // str r1, [r0]
constexpr uint32_t kBranchSelf = 0xEAFFFFFE;      // b .
constexpr uint32_t kLoadSp0 = 0xE59D0000;         // ldr r0, [sp]
constexpr uint32_t kLoadSp4 = 0xE59D1004;         // ldr r1, [sp, #4]
constexpr uint32_t kAddR0R1 = 0xE0800001;         // add r0, r0, r1
constexpr uint32_t kSubsR0 = 0xE2500001;          // subs r0, r0, #1
constexpr uint32_t kBneBack1 = 0x1AFFFFFD;        // bne (the subs before)
constexpr uint32_t kMovR0_1 = 0xE3A00001;         // mov r0, #1
constexpr uint32_t kMovR0_2 = 0xE3A00002;         // mov r0, #2
constexpr uint32_t kAddR0R3_100 = 0xE2830C01;     // add r0, r3, #0x100
constexpr uint32_t kAddR3_1 = 0xE2833001;         // add r3, r3, #1
constexpr uint32_t kReturnFromAbort = 0xE25EF004; // subs pc, lr, #4
constexpr uint32_t kMovR12_0 = 0xE3A0C000;        // mov r12, #0
constexpr uint32_t kClearIbcr0 = 0xEE0ECF18;      // mcr p15, 0, r12, c14, c8, 0
constexpr uint32_t kLoadR0R1 = 0xE5910000;        // ldr r0, [r1]
constexpr uint32_t kAddR0R3 = 0xE0800003;         // add r0, r0, r3
constexpr uint32_t kWriteDbcon = 0xEE0E0F14;      // mcr p15, 0, r0, c14, c4, 0

// Interrupt controller, OS timer.
constexpr uint32_t ICIP = 0x40D00000, ICMR = 0x40D00004;
constexpr uint32_t OSMR0 = 0x40A00000, OSCR0 = 0x40A00010, OSSR = 0x40A00014, OIER = 0x40A0001C;
constexpr uint32_t kOst0Source = 1u << 26;

constexpr uint32_t kFailed = 0xFFFFFFFF;

class CpuTest : public ::testing::Test {
  protected:
    sim::Handheld machine{simtest::fastOptions({.code = true})};
    sim::Cpu& cpu = machine.cpu();

    uint32_t routine(const char* label) {
        long off = lowlevel_blob.offsetOf(label);
        EXPECT_GE(off, 0) << label;
        return cpu.programCodeBase() + uint32_t(off);
    }
    uint32_t run(const char* label, bool privileged, std::initializer_list<uint32_t> args = {}) {
        return cpu.call(routine(label), args, privileged);
    }
    // Loads a routine of hand-assembled words; returns its address.
    uint32_t load(std::vector<uint32_t> words) {
        ArmBlob blob{reinterpret_cast<const unsigned char*>(words.data()), words.size() * 4,
                     nullptr, 0};
        uint32_t base = cpu.loadProgramCode(blob);
        EXPECT_NE(base, 0u);
        return base;
    }
    uint32_t writeTable(unsigned cp, unsigned reg, uint32_t value) {
        return cpu.call(routine("cpWriteTable") + 8 * (cp * 16 + reg), {0, 0, value}, true);
    }
};

TEST_F(CpuTest, MainIdIsAnIntelXScaleOfTheSecondGeneration) {
    uint32_t id = run("cp15_0", true);
    EXPECT_EQ(id, cpu.mainId());
    EXPECT_EQ(id >> 24, 0x69u);         // implementer: Intel
    EXPECT_EQ((id >> 13) & 7, 2u);      // core generation
    EXPECT_EQ((id >> 4) & 0x3F, 0x11u); // product: PXA27x
}

TEST_F(CpuTest, TableBaseAndProcessIdReadBack) {
    EXPECT_EQ(run("cp15_2", true), machine.mmu().tableBase());
    EXPECT_EQ(run("cp15_13", true), machine.mmu().programSlot() << 25);
    EXPECT_NE(machine.mmu().programSlot(), 0u);
}

TEST_F(CpuTest, ProgramCodeRunsAtItsSlotZeroAddress) {
    uint32_t base = cpu.programCodeBase();
    ASSERT_NE(base, 0u);
    EXPECT_LT(base, 0x02000000u);
    EXPECT_EQ(cpu::armImageBase(), base);
    // The code is the module's: its first word reads back through the core.
    uint32_t loader = load({kLoadR0, kRet});
    uint32_t first;
    std::memcpy(&first, lowlevel_blob.code, 4);
    EXPECT_EQ(cpu.call(loader, {base}, false), first);
    // And through the slot address the tables give it.
    EXPECT_EQ(cpu.call(loader, {base | machine.mmu().programSlot() << 25}, false), first);
}

TEST_F(CpuTest, StatusRegisterShowsTheCallersMode) {
    EXPECT_EQ(run("cpuGetPSR", false) & 0x1F, 0x10u); // user
    EXPECT_EQ(run("cpuGetPSR", true) & 0x1F, 0x1Fu);  // system
}

TEST_F(CpuTest, PlatformCallRunsInTheThreadsKernelMode) {
    uint32_t psr = routine("cpuGetPSR");
    machine.kernel().setKernelMode(false);
    EXPECT_EQ(cpu::armCall(psr) & 0x1F, 0x10u);
    machine.kernel().setKernelMode(true);
    EXPECT_NE(cpu::armCall(psr) & 0x1F, 0x10u);
    machine.kernel().setKernelMode(false);
}

TEST_F(CpuTest, InterruptMasksChangeOnlyWhenPrivilegedAndPersist) {
    struct Case {
        const char* routine;
        bool privileged;
        uint32_t masksAfter;
    };
    const Case cases[] = {
        {"cli", false, 0x00}, {"cli", true, 0xC0}, {"cpuGetPSR", false, 0xC0},
        {"sti", false, 0xC0}, {"sti", true, 0x00}, {"cpuGetPSR", true, 0x00},
        {"cli", true, 0xC0},  {"cli", true, 0xC0}, {"sti", true, 0x00},
    };
    for (const Case& c : cases) {
        run(c.routine, c.privileged);
        EXPECT_EQ(run("cpuGetPSR", true) & 0xC0, c.masksAfter)
            << c.routine << (c.privileged ? " privileged" : " user");
        EXPECT_EQ(cpu.interruptMasks(), c.masksAfter);
    }
}

TEST_F(CpuTest, EveryWriteTableEntryReturns) {
    uint64_t failed = cpu.failedCalls();
    for (unsigned cp = 0; cp < 16; cp++) {
        for (unsigned reg = 0; reg < 16; reg++) {
            uint32_t value = 0x00000A5A;
            // Table base and PID keep their values: the machine goes on.
            if (cp == 15 && reg == 1) value = cpu.controlRegister(); // the MMU stays on
            if (cp == 15 && reg == 2) value = machine.mmu().tableBase();
            if (cp == 15 && reg == 13) value = machine.mmu().pidRegister();
            EXPECT_EQ(writeTable(cp, reg, value), 0u) << "cp" << cp << " c" << reg;
        }
    }
    EXPECT_EQ(cpu.failedCalls(), failed);
    EXPECT_EQ(run("cp15_0", true), cpu.mainId());
    EXPECT_EQ(run("cp15_2", true), machine.mmu().tableBase());
}

TEST_F(CpuTest, CoprocessorWritesReadBack) {
    uint32_t dacr = load({kReadDacr, kRet});
    uint32_t fsr = load({kReadFsr, kRet});
    uint32_t ibcr0 = load({kReadIbcr0, kRet});
    writeTable(15, 3, 0x55555555);
    EXPECT_EQ(cpu.call(dacr, {}, true), 0x55555555u);
    writeTable(15, 5, 0x00000209);
    EXPECT_EQ(cpu.call(fsr, {}, true), 0x00000209u);
    writeTable(15, 14, 0x01F00000); // DBR0
    EXPECT_EQ(cpu.cp15DebugRegister(0), 0x01F00000u);
    uint32_t setIbcr0 = load({kWriteIbcr0, kRet});
    cpu.call(setIbcr0, {0x00011001}, true);
    EXPECT_EQ(cpu.call(ibcr0, {}, true), 0x00011001u);
    EXPECT_EQ(cpu.cp15DebugRegister(8), 0x00011001u);
}

TEST_F(CpuTest, ControlRegisterBitsBesideTheMmuAreRecordedOnly) {
    uint32_t control = load({kReadControl, kRet});
    uint32_t before = cpu.call(control, {}, true);
    EXPECT_EQ(before & 1, 1u); // the MMU is on
    // Caches off, alignment checking on: recorded, never given to the
    // emulator (the M bit is the one that acts, see cpu_mmu_test.cpp).
    const uint32_t changed = (before & ~0x1004u) | 0x2;
    writeTable(15, 1, changed);
    EXPECT_EQ(cpu.controlRegister(), changed);
    EXPECT_EQ(cpu.call(control, {}, true), changed);
    EXPECT_EQ(run("cp15_0", true), cpu.mainId());
    writeTable(15, 1, before);
}

TEST_F(CpuTest, CoprocessorFourteenClockAndCounters) {
    uint32_t cclkcfg = load({kReadCclkcfg, kRet});
    EXPECT_EQ(cpu.call(cclkcfg, {}, true), 0x0000000Bu); // turbo, fast bus
    writeTable(14, 6, 0x00000002);
    EXPECT_EQ(cpu.call(cclkcfg, {}, true), 0x00000002u);

    uint32_t pmnc = load({kWritePmnc, kRet});
    uint32_t ccnt = load({kReadCcnt, kRet});
    uint32_t loop = load({kSubsR0, kBneBack1, kRet});
    cpu.call(pmnc, {0x5}, true); // enable, reset the clock counter
    uint32_t start = cpu.call(ccnt, {}, true);
    cpu.call(loop, {100000}, true);
    uint32_t end = cpu.call(ccnt, {}, true);
    EXPECT_GE(end - start, 150000u); // about one cycle per instruction
    cpu.call(pmnc, {0}, true);       // stopped: the counter holds
    uint32_t held = cpu.call(ccnt, {}, true);
    cpu.call(loop, {1000}, true);
    EXPECT_EQ(cpu.call(ccnt, {}, true), held);
}

TEST_F(CpuTest, UserModeCoprocessorReadsAreServed) {
    EXPECT_EQ(run("cp15_0", false), cpu.mainId());
    EXPECT_EQ(run("cp15_2", false), machine.mmu().tableBase());
}

TEST_F(CpuTest, FlushCacheReturns) {
    uint64_t failed = cpu.failedCalls();
    run("cpuFlushCache", true);
    EXPECT_EQ(cpu.failedCalls(), failed);
}

TEST_F(CpuTest, ArgumentsBeyondFourArriveOnTheStack) {
    uint32_t sum56 = load({kLoadSp0, kLoadSp4, kAddR0R1, kRet});
    EXPECT_EQ(cpu.call(sum56, {1, 2, 3, 4, 500, 67}, false), 567u);
    uint32_t loop = load({kSubsR0, kBneBack1, kRet});
    EXPECT_EQ(cpu.call(loop, {10}, false), 0u);
}

TEST_F(CpuTest, RunawayAndFaultsEndTheCallOnly) {
    uint32_t spin = load({kBranchSelf});
    uint32_t loader = load({kLoadR0, kRet});
    uint32_t storer = load({kStoreR1, kRet});
    const uint32_t unmapped = 0x5A5A5000;
    ASSERT_FALSE(machine.mmu().translate(unmapped).has_value());

    uint64_t failed = cpu.failedCalls();
    cpu.setInstructionBudget(100000);
    EXPECT_EQ(cpu.call(spin, {}, true), kFailed);
    cpu.setInstructionBudget(0);
    EXPECT_EQ(cpu.call(loader, {unmapped}, false), kFailed);
    EXPECT_EQ(cpu.call(storer, {unmapped, 1}, true), kFailed);
    EXPECT_EQ(cpu.call(0x5A5A5000, {}, true), kFailed); // nothing to fetch
    EXPECT_EQ(cpu.failedCalls(), failed + 4);
    // The core goes on.
    EXPECT_EQ(run("cp15_0", true), cpu.mainId());
    EXPECT_EQ(run("cpuGetPSR", false) & 0x1F, 0x10u);
}

TEST_F(CpuTest, NewMappingsReachTheCore) {
    sim::Mmu& mmu = machine.mmu();
    uint32_t pa = mmu.allocPages(1);
    ASSERT_NE(pa, 0u);
    const uint32_t va = 0x00F00000; // in the program's slot
    ASSERT_FALSE(mmu.pageMapped(va));
    ASSERT_TRUE(mmu.mapPage(va, pa, true, true));
    ASSERT_TRUE(mmu.pageMapped(va));
    machine.bus().write32(pa + 0x10, 0xC0FFEE01);
    uint32_t loader = load({kLoadR0, kRet});
    EXPECT_EQ(cpu.call(loader, {va + 0x10}, false), 0xC0FFEE01u);
    uint32_t storer = load({kStoreR1, kRet});
    cpu.call(storer, {va + 0x20, 0x12345678}, false);
    EXPECT_EQ(machine.bus().read32(pa + 0x20), 0x12345678u);
    mmu.unmapPage(va);
    EXPECT_EQ(cpu.call(loader, {va + 0x10}, false), kFailed);
    mmu.freePages(pa, 1);
}

TEST_F(CpuTest, ProcessIdWriteMovesTheRelocatedRange) {
    sim::Mmu& mmu = machine.mmu();
    const uint32_t slot = mmu.programSlot() << 25;
    const uint32_t other = 3u << 25; // device.exe
    auto pa = mmu.translate(other + 0x10020);
    ASSERT_TRUE(pa.has_value());
    machine.bus().write32(*pa, 0x5107D003);
    // Run from slot addresses, which the relocation leaves alone.
    uint32_t loader = slot | load({kLoadR0, kRet});
    uint32_t setPid = slot | (routine("cpWriteTable") + 8 * (15 * 16 + 13));
    EXPECT_NE(cpu.call(loader, {0x10020}, true), 0x5107D003u);
    cpu.call(setPid, {0, 0, other}, true);
    EXPECT_EQ(mmu.pidRegister(), other);
    EXPECT_EQ(cpu.call(loader, {0x10020}, true), 0x5107D003u);
    EXPECT_EQ(run("cp15_13", true), kFailed); // the program's slot-0 code is elsewhere now
    cpu.call(setPid, {0, 0, slot}, true);
    EXPECT_EQ(mmu.pidRegister(), slot);
    EXPECT_EQ(run("cp15_13", true), slot);
}

TEST_F(CpuTest, RewrittenCodeRunsAfterTheInstructionCacheIsInvalidated) {
    uint32_t code = load({kMovR0_1, kRet});
    EXPECT_EQ(cpu.call(code, {}, false), 1u);
    auto pa = machine.mmu().translate(code);
    ASSERT_TRUE(pa.has_value());
    machine.bus().write32(*pa, kMovR0_2); // written as data, as the program copies code
    run("cpuFlushCache", true);
    EXPECT_EQ(cpu.call(code, {}, false), 2u);
}

// Code that the core's own stores rewrite runs as stored once the instruction
// cache is invalidated. The emulator's stores and its dropped translations
// both pass through the page collections, which it takes through the
// program's functions; with the version whose collections the program
// replaces, those are the ones found by name too.
TEST_F(CpuTest, CodeStoredByTheCoreRunsAsStored) {
    const uint32_t code = load({kMovR0_1, kRet});
    const uint32_t storer = load({kStoreR1, kRet});
    EXPECT_EQ(cpu.call(code, {}, false), 1u);
    const uint64_t before = sim::pageCollectionsTaken();
    cpu.call(storer, {code, kMovR0_2}, false);
    EXPECT_GT(sim::pageCollectionsTaken(), before);
    run("cpuFlushCache", true);
    EXPECT_EQ(cpu.call(code, {}, false), 2u);
    if (!sim::storePagesLight()) GTEST_SKIP() << "another version of the emulator";
    EXPECT_NE(dlsym(RTLD_DEFAULT, "page_collection_lock_arm"), nullptr);
    Dl_info lock{}, self{};
    ASSERT_NE(dladdr(dlsym(RTLD_DEFAULT, "page_collection_lock_arm"), &lock), 0);
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&sim::storePagesLight), &self), 0);
    EXPECT_STREQ(lock.dli_fname, self.dli_fname);
}

// The served coprocessor instructions are looked for when code runs from a
// page: one written into a page that has run before is served once the
// instruction cache is invalidated (the control register as recorded, with
// the MMU bit that the emulator's own copy lacks).
TEST_F(CpuTest, ServedCoprocessorReadWrittenIntoCodeThatRanBefore) {
    constexpr uint32_t kInvalidateIcache = 0xEE070F15; // mcr p15, 0, r0, c7, c5, 0
    const uint32_t invalidate = load({kInvalidateIcache, kRet});
    for (uint32_t read : {kReadControl, kReadCclkcfg}) {
        uint32_t code = load({kMovR0_1, kRet});
        uint32_t served = cpu.call(load({read, kRet}), {}, true);
        EXPECT_EQ(cpu.call(code, {}, false), 1u);
        auto pa = machine.mmu().translate(code);
        ASSERT_TRUE(pa.has_value());
        machine.bus().write32(*pa, read);
        cpu.call(invalidate, {}, true);
        EXPECT_EQ(cpu.call(code, {}, true), served) << std::hex << read;
    }
    EXPECT_EQ(cpu.call(load({kReadControl, kRet}), {}, true), cpu.controlRegister());
    EXPECT_EQ(cpu.controlRegister() & 1, 1u);
}

// Debug events enter the abort vectors with FSR bit 9 set, as the interrupt
// tracer expects: handlers of the test's own take the place of the kernel's.
// A routine's own faults, however many in a row, are the program's to
// report: the first of the run is written out, then nothing until a call
// succeeds again; the handheld goes on.
TEST_F(CpuTest, ARunOfFailuresIsWrittenOnce) {
    const uint32_t loader = load({kLoadR0, kRet});
    bool stopped = false;
    cpu.setStopHandler([&](const std::string&) { stopped = true; });
    char line[96];
    std::snprintf(line, sizeof line, "cpu: call of %08x failed: abort exception\n", loader);
    testing::internal::CaptureStderr();
    for (int round = 0; round < 2; round++) {
        for (unsigned i = 0; i < 3 * sim::Cpu::kStopAfterFailures; i++)
            EXPECT_EQ(cpu.call(loader, {0x5A5A5000}, true), kFailed);
        EXPECT_EQ(run("cp15_0", true), cpu.mainId());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(line) + line);
    EXPECT_FALSE(stopped);
    EXPECT_FALSE(cpu.stopped());
}

// The system's own interrupt handling that keeps failing (here the IRQ
// handler's address points at nothing): the handheld cannot run, and it
// stops with one message instead of failing for ever.
class CpuBrokenIrqTest : public CpuTest {
  protected:
    void SetUp() override {
        bus().write32(machine.mmu().vectorPagePhys() + 0x418, 0x5A5A5000); // the IRQ handler
    }
    void tickDue() { machine.clock().advanceNs(2000000); }
    sim::Bus& bus() { return machine.bus(); }
};

TEST_F(CpuBrokenIrqTest, FailingInterruptsStopTheHandheldWithOneMessage) {
    std::vector<std::string> stops;
    cpu.setStopHandler([&](const std::string& message) { stops.push_back(message); });
    testing::internal::CaptureStderr();
    tickDue();
    for (unsigned i = 0; i < sim::Cpu::kStopAfterFailures && stops.empty(); i++)
        EXPECT_EQ(run("cp15_0", true), kFailed);
    ASSERT_EQ(stops.size(), 1u);
    const std::string stop = stops[0];
    EXPECT_TRUE(std::regex_match(
        stop, std::regex("cpu: the system's interrupt handling failed 32 times in a row, the "
                         "first time: [a-z ]+(of [0-9a-f]{8} failed)?: abort exception; the "
                         "handheld stops")))
        << stop;
    EXPECT_TRUE(cpu.stopped());
    // Stopped: nothing runs, no interrupt is taken, nothing more is said.
    const uint64_t irqs = cpu.irqCount();
    EXPECT_EQ(run("cp15_0", true), kFailed);
    machine.clock().advanceNs(5000000);
    EXPECT_EQ(cpu.irqCount(), irqs);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_EQ(stops.size(), 1u);
}

// Without a stop handler the run ends: the message, and the process exits.
TEST_F(CpuBrokenIrqTest, WithoutAHandlerTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tickDue();
            for (;;)
                run("cp15_0", true);
        },
        testing::ExitedWithCode(1),
        "cpu: the system's interrupt handling failed 32 times in a row, the first time: .*; the "
        "handheld stops\n$");
}

class CpuDebugTest : public CpuTest {
  protected:
    sim::Bus& bus = machine.bus();
    uint32_t slot = machine.mmu().programSlot() << 25;
    void setHandler(unsigned vector, uint32_t address) {
        uint32_t word = machine.mmu().vectorPagePhys() + 0x400 + vector;
        saved_.push_back({word, bus.read32(word)});
        bus.write32(word, address);
    }
    void TearDown() override {
        writeTable(14, 10, 0); // DCSR
        for (auto [word, value] : saved_)
            bus.write32(word, value);
    }
    std::vector<std::pair<uint32_t, uint32_t>> saved_;
};

TEST_F(CpuDebugTest, InstructionBreakpointEntersThePrefetchAbortVector) {
    uint32_t target = load({kAddR0R3_100, kRet});
    EXPECT_EQ(cpu.call(target, {0, 0, 0, 5}, false), 0x105u);
    // Handler: disarm the breakpoint, count in r3, run the instruction again.
    uint32_t handler = load({kMovR12_0, kClearIbcr0, kAddR3_1, kReturnFromAbort});
    setHandler(0x0C, slot | handler);
    writeTable(14, 10, 0x80000000); // DCSR: global enable, monitor mode
    cpu.call(load({kWriteIbcr0, kRet}), {target | 1}, true);
    EXPECT_EQ(cpu.call(target, {0, 0, 0, 5}, false), 0x106u);
    EXPECT_EQ(cpu.cp15DebugRegister(8), 0u);           // the handler disarmed it
    EXPECT_EQ((cpu.cp14Register(10, 0) >> 2) & 7, 1u); // method of entry
    EXPECT_EQ(cpu.call(load({kReadFsr, kRet}), {}, true) & 0x200, 0x200u);
}

TEST_F(CpuDebugTest, BreakpointWithTheKernelsHandlerEndsTheCall) {
    uint32_t target = load({kAddR0R3_100, kRet});
    writeTable(14, 10, 0x80000000);
    cpu.call(load({kWriteIbcr0, kRet}), {target | 1}, true);
    EXPECT_EQ(cpu.call(target, {}, false), kFailed);
    cpu.call(load({kWriteIbcr0, kRet}), {0}, true);
    EXPECT_EQ(cpu.call(target, {0, 0, 0, 1}, false), 0x101u);
}

TEST_F(CpuDebugTest, DataBreakpointEntersTheDataAbortVectorAfterTheAccess) {
    uint32_t data = load({0x11111111, 0x22222222});
    uint32_t reader = load({kLoadR0R1, kAddR0R3, kRet});
    uint32_t setDbcon = load({kWriteDbcon, kRet});
    setHandler(0x10, slot | load({kAddR3_1, kReturnFromAbort}));
    writeTable(14, 10, 0x80000000);
    writeTable(15, 14, data + 4); // DBR0
    struct Case {
        uint32_t dbcon, address, expected;
    };
    const Case cases[] = {
        {0x2, data + 4, 0x22222223}, // any access: hit, handler ran once
        {0x3, data + 4, 0x22222223}, // loads only: hit
        {0x1, data + 4, 0x22222222}, // stores only: a load passes
        {0x2, data, 0x11111111},     // another word
        {0x0, data + 4, 0x22222222}, // disabled
    };
    for (const Case& c : cases) {
        cpu.call(setDbcon, {c.dbcon}, true);
        EXPECT_EQ(cpu.call(reader, {0, c.address, 0, 0}, false), c.expected) << "DBCON " << c.dbcon;
    }
    EXPECT_EQ((cpu.cp14Register(10, 0) >> 2) & 7, 2u);
}

TEST_F(CpuDebugTest, DriverAccessOnTheCoreMeetsTheDataBreakpoint) {
    const uint32_t gplr0 = 0x40E00000;
    const uint32_t driverPc = (3u << 25) + 0x10100; // in device.exe's code
    ASSERT_TRUE(machine.mmu().pageMapped(driverPc));
    uint32_t value = 0;
    // Nothing watches: the caller goes to the bus itself.
    EXPECT_FALSE(cpu.kernelAccess(driverPc, gplr0, 4, false, value));

    uint32_t setDbcon = load({kWriteDbcon, kRet});
    setHandler(0x10, slot | load({kReturnFromAbort}));
    writeTable(14, 10, 0x80000000);
    writeTable(15, 14, 0xA6E00000); // DBR0: the kernel's uncached GPLR0
    cpu.call(setDbcon, {0x2}, true);
    uint64_t failed = cpu.failedCalls();
    ASSERT_TRUE(cpu.kernelAccess(driverPc, gplr0, 4, false, value));
    EXPECT_EQ(value, bus.read32(gplr0));
    EXPECT_EQ(cpu.failedCalls(), failed);
    EXPECT_EQ((cpu.cp14Register(10, 0) >> 2) & 7, 2u);
    EXPECT_EQ(cpu.call(load({kReadFsr, kRet}), {}, true) & 0x200, 0x200u);
    // The driver's code is as it was.
    EXPECT_EQ(bus.read32(*machine.mmu().translate(driverPc)), 0u);
    cpu.call(setDbcon, {0}, true);
}

class CpuInterruptTest : public CpuTest {
  protected:
    sim::Bus& bus = machine.bus();
    // Arms OS timer match 0 a few ticks ahead, with its interrupt enabled.
    void armTimer(uint32_t ticks) {
        bus.write32(OIER, bus.read32(OIER) | 1);
        bus.write32(ICMR, bus.read32(ICMR) | kOst0Source);
        bus.write32(OSMR0, bus.read32(OSCR0) + ticks);
    }
    uint32_t loop = load({kSubsR0, kBneBack1, kRet});
};

TEST_F(CpuInterruptTest, TimerInterruptEntersTheVectorAndIsAcknowledged) {
    run("sti", true);
    armTimer(10);
    uint64_t before = cpu.irqCount();
    EXPECT_EQ(cpu.call(loop, {20000}, true), 0u); // about 40000 instructions: 96 us
    EXPECT_GE(cpu.irqCount(), before + 1);
    EXPECT_EQ(bus.read32(OSSR) & 1, 0u); // match 0 acknowledged
    EXPECT_EQ(bus.read32(ICIP) & kOst0Source, 0u);
    // The next tick was set 1 ms (3250 timer ticks) after the interrupt; the
    // rest of the loop took about 96 us (312 ticks) of it.
    uint32_t ahead = bus.read32(OSMR0) - bus.read32(OSCR0);
    EXPECT_GT(ahead, 3250u - 330u);
    EXPECT_LE(ahead, 3250u);
    // Back in the caller's mode with its masks.
    EXPECT_EQ(run("cpuGetPSR", true) & 0xDF, 0x1Fu);
    run("cli", true);
}

TEST_F(CpuInterruptTest, UserModeCodeIsInterruptedToo) {
    run("sti", true);
    armTimer(10);
    uint64_t before = cpu.irqCount();
    EXPECT_EQ(cpu.call(loop, {20000}, false), 0u);
    EXPECT_GE(cpu.irqCount(), before + 1);
    EXPECT_EQ(bus.read32(OSSR) & 1, 0u);
    run("cli", true);
}

// A source the kernel cannot acknowledge at its block is masked until the
// interrupted call is over and its device has let go of the line (its
// driver has served it): each assertion is taken once, however many calls
// and waits it lasts.
TEST_F(CpuInterruptTest, SourceWithoutAcknowledgeIsTakenOncePerAssertion) {
    const unsigned ffuart = 22;
    bus.write32(ICMR, (bus.read32(ICMR) | 1u << ffuart) & ~kOst0Source); // no system tick
    // A wait long enough for anything pending to be taken.
    auto wait = [&] { machine.clock().sleepNs(2000000); };
    run("sti", true);
    ASSERT_TRUE(machine.devices().setInterrupt(ffuart, true));
    uint64_t before = cpu.irqCount();
    // The kernel masks the source, so the loop completes; the source stays
    // masked while it is asserted.
    EXPECT_EQ(cpu.call(loop, {20000}, false), 0u);
    EXPECT_EQ(cpu.irqCount(), before + 1);
    EXPECT_EQ(bus.read32(ICMR) & 1u << ffuart, 0u);
    EXPECT_EQ(cpu.call(loop, {10}, false), 0u);
    wait();
    EXPECT_EQ(cpu.irqCount(), before + 1);
    // Released: unmasked at the next call's end, or the next wait.
    machine.devices().setInterrupt(ffuart, false);
    EXPECT_EQ(cpu.call(loop, {10}, false), 0u);
    EXPECT_NE(bus.read32(ICMR) & 1u << ffuart, 0u);
    EXPECT_EQ(cpu.irqCount(), before + 1);
    // Asserted anew: taken again, once.
    ASSERT_TRUE(machine.devices().setInterrupt(ffuart, true));
    EXPECT_EQ(cpu.call(loop, {10}, false), 0u);
    EXPECT_EQ(cpu.call(loop, {10}, false), 0u);
    EXPECT_EQ(cpu.irqCount(), before + 2);
    machine.devices().setInterrupt(ffuart, false);
    wait();
    EXPECT_NE(bus.read32(ICMR) & 1u << ffuart, 0u);
    EXPECT_EQ(cpu.irqCount(), before + 2);
    run("cli", true);
}

TEST_F(CpuInterruptTest, MaskedInterruptWaits) {
    run("cli", true);
    armTimer(10);
    uint64_t before = cpu.irqCount();
    EXPECT_EQ(cpu.call(loop, {20000}, true), 0u);
    EXPECT_EQ(cpu.irqCount(), before);
    EXPECT_EQ(bus.read32(OSSR) & 1, 1u); // still pending
    // Unmasking lets it in: the next call begins with the exception.
    run("sti", true);
    EXPECT_EQ(cpu.call(loop, {10}, true), 0u);
    EXPECT_EQ(cpu.irqCount(), before + 1);
    EXPECT_EQ(bus.read32(OSSR) & 1, 0u);
    run("cli", true);
}

} // namespace

// Every built-in handheld: the core model of its profile, its tables.
class CpuProfileTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CpuProfileTest, CoreMatchesTheProfile) {
    sim::Options o = simtest::fastOptions({.code = true});
    o.profile = GetParam();
    sim::Handheld machine(o);
    sim::Cpu& cpu = machine.cpu();
    auto run = [&](const char* label) {
        return cpu.call(cpu.programCodeBase() + uint32_t(lowlevel_blob.offsetOf(label)), {}, true);
    };
    const nlohmann::json& profile = machine.profile();
    uint32_t id = run("cp15_0");
    EXPECT_EQ(id, cpu.mainId());
    EXPECT_EQ(id >> 24, 0x69u);
    unsigned generation = profile["cpu"]["family"] == "pxa27x" ? 2 : 1;
    EXPECT_EQ((id >> 13) & 7, generation);
    EXPECT_EQ(run("cp15_2"), machine.mmu().tableBase());
    EXPECT_EQ(run("cp15_13"), machine.mmu().programSlot() << 25);
    EXPECT_EQ(cpu.cp14Register(6, 0),
              sim::u32(profile.value("cp14", nlohmann::json::object()), "cclkcfg", 0x0B));
}

INSTANTIATE_TEST_SUITE_P(Profiles, CpuProfileTest, ::testing::ValuesIn(sim::builtinProfileNames()),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
