// The hand-off to a Linux kernel wherever the boot puts it: BOOT2 with
// RAMADDR anywhere in RAM reaches the kernel at RAMADDR + 0x8000 with the
// tag list at RAMADDR + 0x100, and the handheld stops there.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sim/hw/bus.h"
#include "sim/hw/cpu.h"
#include "tests/memory/machine_fixture.h"
#include "tests/support/handheld_fixture.h"

namespace {

using End = sim::Cpu::Departure::End;

struct HandedOver {};

class KernelEntryTest : public memtest::MachineTest,
                        public ::testing::WithParamInterface<uint32_t> {
  protected:
    void SetUp() override {
        start("generic-pxa270");
        // The hand-off does not come back: the departure is kept, and the
        // command ends (the dispatcher reports it failed).
        machine().cpu().setHandOverHandler([this](const sim::Cpu::Departure& d) {
            departure_ = d;
            throw HandedOver{};
        });
        run("SET MTYPE 406");
        run("SET BOOTSPD 0");
        run("SET KERNEL \"kernel.bin\"");
        run("SET INITRD \"\"");
    }
    void TearDown() override {
        run("SET KERNEL zimage");
        run("SET INITRD initrd");
        MachineTest::TearDown();
    }

    std::optional<sim::Cpu::Departure> departure_;
    testsupport::SavedIntVars saved_{"MTYPE", "RAMADDR", "BOOTSPD"};
};

TEST_P(KernelEntryTest, TheKernelIsEnteredAtRamaddrPlus8000) {
    const uint32_t start = GetParam();
    writeFile("kernel.bin", std::string(8192, '\x5A'));
    run("SET RAMADDR " + std::to_string(start));
    run("BOOT2");
    ASSERT_TRUE(departure_.has_value()) << "no hand-off";
    const sim::Cpu::Departure& d = *departure_;
    EXPECT_EQ(d.end, End::Kernel) << d.detail;
    EXPECT_EQ(d.pc, start + 0x8000);
    EXPECT_EQ(d.r[0], 0u);
    EXPECT_EQ(d.r[1], 406u);
    EXPECT_EQ(d.r[2], start + 0x100);
    EXPECT_TRUE(machine().cpu().handedToKernel());
    EXPECT_EQ(machine().bus().read32(start + 0x8000), 0x5A5A5A5Au);
    EXPECT_EQ(machine().bus().read32(start + 0x100 + 4), 0x54410001u); // ATAG_CORE
}

INSTANTIATE_TEST_SUITE_P(RamStarts, KernelEntryTest,
                         ::testing::Values(0xA0000000u, 0xA1000000u, 0xA2345000u));

} // namespace
