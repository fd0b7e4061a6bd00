// PXA GPIO: the pin accessors, the GPLR / GPDR / GAFR variables and the
// GPIO and GPIOST dumpers.
#include <cstdlib>
#include <fstream>

#include "dumpers/hw_dumpers.h"
#include "tests/dumpers/dumper_fixture.h"

namespace dumptest {
namespace {

// Checks the GPIO code from both ends: a test writes the simulated registers or sets a pin level,
// then runs a script line or calls an accessor and compares the result, and for writes it goes the
// other way. Levels depend on direction, because an input takes its level from setPin and an
// output from the set and clear registers. Pin n is bit n & 31 of bank n >> 5, and its function is
// a two-bit field of word n >> 4. Bank 3 sits apart from the others, except in the function and
// sleep registers.
constexpr uint32_t GPLR0 = 0x40E00000, GPDR0 = 0x40E0000C, GRER0 = 0x40E00030, GFER0 = 0x40E0003C,
                   GAFR0_L = 0x40E00054, GAFR3_L = 0x40E0006C, GPDR3 = 0x40E0010C,
                   GRER3 = 0x40E00130, GFER3 = 0x40E0013C, PGSR0 = 0x40F00020;

using Gpio = DumperTest;

// A refused read prints the message and still yields all ones, so the PRINT goes on: ffffffff in
// hex, -1 in decimal.
TEST_F(Gpio, VariableIndexOutOfRange) {
    const std::string message = "Valid GPIO indexes are 0..GPIO_MAX_GPIO0, not 97";
    EXPECT_EQ(run("PRINT \"%x\" GPLR(97)"), (Lines{message, "ffffffff"}));
    EXPECT_EQ(run("PRINT \"%x\" GPDR(200)"),
              (Lines{"Valid GPIO indexes are 0..GPIO_MAX_GPIO0, not 200", "ffffffff"}));
    // The word that holds pin 112: 112 >> 4 = 7, and 7 * 4 = 0x1C. It must be the same after the
    // refused SET.
    const uint32_t gafr = bus().read32(GAFR0_L + 0x1C);
    EXPECT_EQ(run("SET GAFR(112) 3"), Lines{"Valid GPIO indexes are 0..GPIO_MAX_GPIO0, not 112"});
    EXPECT_EQ(bus().read32(GAFR0_L + 0x1C), gafr);
    EXPECT_EQ(run("PRINT \"%d\" GPLR(-1)"),
              (Lines{"Valid GPIO indexes are 0..GPIO_MAX_GPIO0, not -1", "-1"}));
}

TEST_F(Gpio, ReadsFollowTheRegisters) {
    // Makes pins 32 to 63 inputs, so that GPLR reads the levels given to setPin.
    bus().write32(GPDR0 + 4, 0);
    machine().devices().setPin(33, true);
    machine().devices().setPin(34, false);
    EXPECT_EQ(run("PRINT \"%d %d\" GPLR(33) GPLR(34)"), Lines{"1 0"});
    bus().write32(GPDR3, 0);
    machine().devices().setPin(96, true);
    EXPECT_EQ(run("PRINT \"%d\" GPLR(96)"), Lines{"1"});
    bus().write32(GAFR0_L + 8, 0x00000030); // GPIO 34: function 3
    EXPECT_EQ(run("PRINT \"%d %d\" GAFR(34) GAFR(33)"), Lines{"3 0"});
    bus().write32(GPDR0, 1u << 7);
    EXPECT_EQ(run("PRINT \"%d %d\" GPDR(7) GPDR(6)"), Lines{"1 0"});
}

TEST_F(Gpio, Writes) {
    bus().write32(GPDR0, 0);
    // A non-zero value sets the pin's one bit: 2 gives bit 5, it is not shifted into bit 6.
    EXPECT_EQ(run("SET GPDR(5) 2"), Lines{});
    EXPECT_EQ(bus().read32(GPDR0), 1u << 5);
    EXPECT_EQ(run("SET GPDR(5) 0"), Lines{});
    EXPECT_EQ(bus().read32(GPDR0), 0u);

    bus().write32(GAFR0_L, 0xFFFFFFFF);
    // The value is cut to two bits, 6 & 3 = 2. Starting from all ones shows that the neighbouring
    // fields are kept.
    EXPECT_EQ(run("SET GAFR(5) 6"), Lines{});
    EXPECT_EQ(bus().read32(GAFR0_L), 0xFFFFFBFFu); // bits 11..10 = 2

    // An output pin follows the set and clear registers.
    bus().write32(GPDR0 + 4, 1u << 8);
    EXPECT_EQ(run("SET GPLR(40) 1"), Lines{});
    EXPECT_EQ((bus().read32(GPLR0 + 4) >> 8) & 1, 1u);
    EXPECT_EQ(run("SET GPLR(40) 0"), Lines{});
    EXPECT_EQ((bus().read32(GPLR0 + 4) >> 8) & 1, 0u);

    // GPIO 96 passes the index check; its level cannot be set, its
    // alternate function can.
    bus().write32(GPDR3, 1);
    const uint32_t level3 = bus().read32(0x40E00100);
    EXPECT_EQ(run("SET GPLR(96) 1"), Lines{});
    EXPECT_EQ(bus().read32(0x40E00100), level3);
    bus().write32(GAFR3_L, 0xFFFFFFF0);
    EXPECT_EQ(run("SET GAFR(96) 1"), Lines{});
    EXPECT_EQ(bus().read32(GAFR3_L), 0xFFFFFFF1u);
}

TEST_F(Gpio, AccessorRanges) {
    // The accessors accept pins up to 120, past the variables' limit of 96. Beyond that the
    // direction reads as 0, the same as for an input, while the other three return all ones.
    EXPECT_EQ(gpioGetDirection(121), 0u);
    EXPECT_EQ(gpioGetLevel(121), 0xFFFFFFFFu);
    EXPECT_EQ(gpioGetAltFunction(121), 0xFFFFFFFFu);
    EXPECT_EQ(gpioGetSleepState(121), 0xFFFFFFFFu);
    bus().write32(PGSR0 + 12, 1u << 24);
    EXPECT_EQ(gpioGetSleepState(120), 1u);
    EXPECT_EQ(gpioGetSleepState(119), 0u);
    bus().write32(GPDR3, 0);
    // Banks 2 and 3 are both watched, since setting the direction of pin 96 must change neither.
    const uint32_t gpdr2 = bus().read32(GPDR0 + 8);
    gpioSetDirection(96, true);
    EXPECT_EQ(bus().read32(GPDR0 + 8), gpdr2);
    EXPECT_EQ(bus().read32(GPDR3), 0u);
}

TEST_F(Gpio, Table) {
    // GPIO 0: output, high, function 1, sleep 1, both edges; GPIO 119 (bit
    // 23 of bank 3): falling edge only.
    bus().write32(GPDR0, 1);
    bus().write32(0x40E00018, 1); // GPSR0
    bus().write32(GAFR0_L, 1);
    bus().write32(PGSR0, 1);
    bus().write32(GRER0, 1);
    bus().write32(GFER0, 1);
    bus().write32(GRER3, 0);
    bus().write32(GFER3, 1u << 23);
    // Blanks the other cells of the first row, one pin in each of banks 0 to 2. GPDR0 + 4 * (n >>
    // 5) holds for these banks only, as the next word, at offset 12, is GPSR0. Pin 72 gives bank
    // 2, bit 8, and function word 4, bits 17..16.
    for (uint32_t n : {24u, 48u, 72u}) {
        bus().write32(GPDR0 + 4 * (n >> 5), bus().read32(GPDR0 + 4 * (n >> 5)) & ~(1u << (n & 31)));
        machine().devices().setPin(n, false);
        bus().write32(GAFR0_L + 4 * (n >> 4),
                      bus().read32(GAFR0_L + 4 * (n >> 4)) & ~(3u << 2 * (n & 15)));
        bus().write32(PGSR0 + 4 * (n >> 5), bus().read32(PGSR0 + 4 * (n >> 5)) & ~(1u << (n & 31)));
        bus().write32(GRER0 + 4 * (n >> 5), bus().read32(GRER0 + 4 * (n >> 5)) & ~(1u << (n & 31)));
        bus().write32(GFER0 + 4 * (n >> 5), bus().read32(GFER0 + 4 * (n >> 5)) & ~(1u << (n & 31)));
    }
    for (uint32_t n : {101u, 107u, 113u, 119u})
        machine().devices().setPin(n, false);
    bus().write32(GPDR3, 0);
    bus().write32(GAFR0_L + 0x1C, 0);
    bus().write32(PGSR0 + 12, 0);

    const Lines out = run("DUMP GPIO");
    // Two heading lines and 30 rows of four pins, 0 to 119.
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(out[0], "GPIO# D S A s INTER | GPIO# D S A s INTER | GPIO# D S A s INTER | GPIO# "
                      "D S A s INTER");
    EXPECT_EQ(out[1], "------------------+-------------------+-------------------+-------------"
                      "-----");
    EXPECT_EQ(out[2], "  0   O 1 1 1 RE FE |  24   I 0 0 0       |  48   I 0 0 0       |  72   "
                      "I 0 0 0      ");
    EXPECT_EQ(out[31], "101   I 0 0 0       | 107   I 0 0 0       | 113   I 0 0 0       | 119   "
                       "I 0 0 0    FE");
    // Every line has four cells; columns run in steps of 24 (6 for bank 3).
    for (size_t i = 2; i < out.size(); i++) {
        const size_t r = i - 2;
        const uint32_t first = r < 24 ? uint32_t(r) : uint32_t(96 + r - 24);
        char head[8];
        snprintf(head, sizeof head, "%3u", first);
        EXPECT_EQ(out[i].substr(0, 3), head) << i;
        // Four cells of 19 characters and three separators of 3 make 85, so an empty edge column
        // must still be padded, even at the end of a line.
        EXPECT_EQ(out[i].size(), 4 * 19 + 3 * 3u) << i;
    }
    EXPECT_EQ(run("DUMP PXA27xGPIO"), out);
    EXPECT_EQ(run("DUMP gpio"), out);
}

TEST_F(Gpio, DefinesListInputsAtLevelZero) {
    // GPIO 3: input that reads high; GPIO 4: output driven high.
    bus().write32(GPDR0, 1u << 4);
    machine().devices().setPin(3, true);
    bus().write32(0x40E00018, 1u << 4);
    bus().write32(GAFR0_L, 2u << 6);
    bus().write32(PGSR0, 1u << 3);
    // The pin does read high, so the level 0 expected below comes from how the dumper treats
    // inputs.
    ASSERT_EQ(gpioGetLevel(3), 1u);

    const Lines out = run("DUMP GPIOST");
    // Four sections of a heading and 81 pins, with an empty line between them. They start at 0,
    // 83, 166 and 249, and pin n is at start + 1 + n.
    ASSERT_EQ(out.size(), 4 * 82u + 3);
    EXPECT_EQ(out[0], "/* GPIO pin direction setup */");
    EXPECT_EQ(out[1], "#define GPIO00_Dir\t0");
    EXPECT_EQ(out[5], "#define GPIO04_Dir\t1");
    EXPECT_EQ(out[81], "#define GPIO80_Dir\t" + std::to_string(gpioGetDirection(80)));
    EXPECT_EQ(out[82], "");
    EXPECT_EQ(out[83], "/* GPIO Alternate Function (Select Function 0 ~ 3) */");
    EXPECT_EQ(out[84 + 3], "#define GPIO03_AltFunc\t2");
    EXPECT_EQ(out[166], "/* GPIO Pin Init State */");
    EXPECT_EQ(out[167 + 3], "#define GPIO03_Level\t0");
    EXPECT_EQ(out[167 + 4], "#define GPIO04_Level\t1");
    EXPECT_EQ(out[249], "/* GPIO Pin Sleep Level */");
    EXPECT_EQ(out[250 + 3], "#define GPIO03_Sleep_Level\t1");
    EXPECT_EQ(out[250 + 80],
              "#define GPIO80_Sleep_Level\t" + std::to_string(gpioGetSleepState(80)));
}

TEST_F(Gpio, DefinesCompileAsACHeader) {
    EXPECT_EQ(run("DUMP GPIOST \"gpio-init.h\""), Lines{});
    const std::string header = readFile("gpio-init.h");
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header.find('\r'), std::string::npos);
    // Uses one macro of each section at file scope, where C accepts only constant expressions as
    // initialisers.
    const std::filesystem::path c = root() / "use.c";
    std::ofstream(c) << "#include \"gpio-init.h\"\n"
                        "int dir = GPIO80_Dir + GPIO00_AltFunc + GPIO42_Level + "
                        "GPIO17_Sleep_Level;\n";
    // Needs a cc on the path. The quotes keep a root path with spaces in one piece, and -Werror
    // makes a mere warning fail the test.
    const std::string cmd =
        "cc -fsyntax-only -Wall -Werror -I'" + root().string() + "' '" + c.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

} // namespace
} // namespace dumptest
