// ASIC3 dumpers: register addresses for each bus shift, the GPIO table with
// its interrupt texts, board ids, and the decoded chip registers.
#include "board/asic3.h"
#include "board/machine_identity.h"
#include "dumpers/hw_dumpers.h"
#include "sim/hw/devices/asic3.h"
#include "tests/dumpers/dumper_fixture.h"

namespace dumptest {
namespace {

constexpr uint32_t chipBase = 0x10000000;

// Sets up a simulated ASIC3 board and works out expected output from the chip's registers, read
// directly and not through the dumper's own address code. A mistake in the address arithmetic
// therefore shows as a difference instead of cancelling out.
class Asic3Dump : public DumperTest {
  protected:
    // A handheld whose chip sits at chipBase with the given bus shift and
    // protection text; the variables say the same.
    void board(uint32_t shift, const std::string& protect = "ASIC3 hw6500 series 2004") {
        // The profile decides where the simulated chip answers, the two variables decide where the
        // dumper looks. If they disagreed, the dumper would read the wrong addresses.
        start(patchedProfile("hw6515", {{"asic3", {{"busShift", shift}, {"hwprotect", protect}}}}));
        run("SET ASIC3GPIOBASE 0x10000000");
        run("SET ASIC3BUSSHIFT " + std::to_string(shift));
    }
    // Looked up on every call, so it follows the machine that the latest start() put in place. The
    // profile must have an ASIC3, because the pointer is not checked.
    sim::Asic3& chip() { return *machine().devices().asic3(); }
    // DUMP ASIC3 on an hw6500-series handheld (machine id 448) whose board id
    // pins (35 to 37) are low.
    Lines chipDump() {
        // Set directly instead of being detected, so that the board id is decoded the way type 448
        // does it. With its three pins low the id is 0, which decodedChip() expects.
        machineIdentity.detectedMachineType = 448;
        for (unsigned n : {35u, 36u, 37u})
            machine().devices().setAsic3Pin(n, false);
        return run("DUMP ASIC3");
    }
    uint32_t bit(uint32_t n, uint32_t reg) {
        // Each bank of 16 pins has its own register block, 0x100 apart. For pin 35 and register
        // 0x30 this reads register 0x230 (bank 2) and takes bit 3.
        return (chip().reg(0x100 * (n >> 4) + reg) >> (n & 15)) & 1;
    }
    // A 16-bit chip register written through the bus at the board's spacing.
    void write(uint32_t shift, uint32_t reg, uint16_t value) {
        // Register offsets are written for shift 2 and move closer together for smaller shifts:
        // 0x0C lands at 0x1000000C for shift 2 and at 0x10000006 for shift 1. The shift must not
        // exceed 2, or the unsigned difference wraps.
        bus().write16(chipBase + (reg >> (2 - shift)), value);
    }

    // The GPIO table as the chip's registers say it should read.
    Lines expectedTable() {
        Lines out = {"A3GPIOA# D S A s M IN | A3GPIOB# D S A s M IN | A3GPIOC# D S A s M IN | "
                     "A3GPIOD# D S A s M IN",
                     "------------------+-------------------+-------------------+-------------"
                     "-----"};
        for (uint32_t i = 0; i < 16; i++) {
            std::string line;
            for (uint32_t j = 0; j < 4; j++) {
                // One row shows the same pin position in all four banks: row 3 holds pins 3, 19,
                // 35 and 51. The printed number is i, so it restarts at 0 in every bank.
                const uint32_t n = 16 * j + i;
                const uint32_t t = bit(n, 0x0C), e = bit(n, 0x10);
                // With t the trigger type bit and e the edge bit, the two texts are RE LO for 1/1,
                // LO FE for 1/0, HI HI for 0/1 and LO LO for 0/0.
                const char* first = t && e ? "RE " : !t && e ? "HI " : "LO ";
                const char* second = t && !e ? "FE " : !t && e ? "HI " : "LO ";
                char cell[64];
                // A cell is 22 characters plus a 3-character separator, and its interrupt texts
                // start at column 16. The substr positions in GpioTableInterruptTexts rely on this
                // layout.
                snprintf(cell, sizeof cell, "%3u   %c %u %u %u %u %s%s%s", i,
                         bit(n, 0x04) ? 'O' : 'I', bit(n, 0x30), bit(n, 0x28), bit(n, 0x1C),
                         bit(n, 0x18), first, second, j < 3 ? " | " : "");
                line += cell;
            }
            out.push_back(line);
        }
        return out;
    }
};

// The expected address is the base plus the offset shifted right by 2 minus the bus shift. Shift 1
// gives 0x504 >> 1 = 0x282; shift 3 makes the count negative, so the offset moves left instead:
// 0x704 << 1 = 0xE08.
TEST_F(Asic3Dump, RegisterAddresses) {
    run("SET ASIC3GPIOBASE 0x10000000");
    const struct {
        uint32_t shift, offset, address;
    } cases[] = {
        {2, 0x100, 0x10000100},          {2, 0xA00, 0x10000A00},  {1, 0x100, 0x10000080},
        {1, 0xA00, 0x10000500},          {1, 0x504, 0x10000282},  {1, 0x704, 0x10000382},
        {0, 0x704, 0x100001C1},          {0, 0x1000, 0x10000400}, {3, 0x704, 0x10000E08},
        {0xFFFFFFFF, 0x700, 0x100000E0}, // 2 - (-1): a spread of 1/8
    };
    for (const auto& c : cases) {
        // The cast turns 0xFFFFFFFF into the text -1, so the command line carries a negative
        // number.
        run("SET ASIC3BUSSHIFT " + std::to_string(int32_t(c.shift)));
        EXPECT_EQ(asic3RegAddress(c.offset), c.address) << c.shift << " " << c.offset;
    }
    run("SET ASIC3BUSSHIFT 1000");
    // 2 - 1000 asks for a left shift by 998, far beyond the width of the type. The result must be
    // that of the largest valid shift: 1 << 31 = 0x80000000, plus the base.
    EXPECT_EQ(asic3RegAddress(0x1), 0x90000000u);
    // The most negative shift: 2 minus it does not fit in 32 bits.
    run("SET ASIC3BUSSHIFT 0x80000000");
    EXPECT_EQ(asic3RegAddress(0x704), 0x10000000u);
    run("SET ASIC3BUSSHIFT 0x80000001");
    // 2 minus -2147483647 is 2147483649, still too large for a signed 32-bit value. A right shift
    // that long leaves nothing of the offset, so the base itself is expected.
    EXPECT_EQ(asic3RegAddress(0x704), 0x10000000u);
}

TEST_F(Asic3Dump, GpioTableInterruptTexts) {
    for (uint32_t shift : {1u, 2u}) {
        board(shift);
        // Bank A pins 0..3: trigger type / edge 1/1, 1/0, 0/1, 0/0.
        write(shift, 0x0C, 0x0003);
        // 0x0003 sets the trigger type bit of pins 0 and 1, 0x0005 the edge bit of pins 0 and 2,
        // so the four pins cover the four combinations.
        write(shift, 0x10, 0x0005);
        const Lines out = run("DUMP ASIC3GPIO");
        EXPECT_EQ(out, expectedTable()) << shift;
        ASSERT_EQ(out.size(), 18u);
        // The literal texts here and below back up expectedTable(), which could share a wrong rule
        // with the dumper. Row 2 is pin 0, after two heading lines. Direction and the first level
        // column depend on the profile, so they are read from the chip.
        EXPECT_EQ(out[2].substr(0, 25), "  0   " + std::string(1, bit(0, 4) ? 'O' : 'I') + " " +
                                            std::to_string(bit(0, 0x30)) + " 0 0 0 RE LO  | ");
        EXPECT_EQ(out[3].substr(16, 6), "LO FE ") << shift;
        EXPECT_EQ(out[4].substr(16, 6), "HI HI ") << shift;
        EXPECT_EQ(out[5].substr(16, 6), "LO LO ") << shift;
        EXPECT_EQ(out[17].substr(0, 3), " 15");
        // Column 25 is where bank B's cell begins; its last row is numbered 15 again, not 31.
        EXPECT_EQ(out[17].substr(25, 3), " 15");
    }
}

TEST_F(Asic3Dump, BoardIds) {
    board(1);
    // Bank C pins 35..37 and 43..45 are inputs on this board.
    auto pins = [this](std::initializer_list<std::pair<unsigned, bool>> levels) {
        for (auto [n, l] : levels)
            machine().devices().setAsic3Pin(n, l);
    };
    // For type 448 the pins form a 3-bit number in which pin 36 counts 2: pins 35 and 37 high give
    // 4 + 1 = 5. For 855 pin 43 counts 4, and pins 35, 44 and 45 together make 8 + 2 + 1 = 11. The
    // other types have no id and report -1, whatever the pins are.
    const struct {
        uint32_t type;
        std::initializer_list<std::pair<unsigned, bool>> levels;
        const char* id;
    } cases[] = {
        {448, {{37, true}, {36, false}, {35, true}}, "ASIC3   boardid=5"},
        {448, {{37, false}, {36, true}, {35, false}}, "ASIC3   boardid=2"},
        {855, {{35, true}, {43, false}, {44, true}, {45, true}}, "ASIC3   boardid=11"},
        {855, {{35, false}, {43, true}, {44, false}, {45, false}}, "ASIC3   boardid=4"},
        {766, {{35, true}, {36, true}, {37, true}}, "ASIC3   boardid=-1"},
        {0, {}, "ASIC3   boardid=-1"},
    };
    for (const auto& c : cases) {
        machineIdentity.detectedMachineType = c.type;
        // Pins that a row does not name keep their level from the row before, so a row has to list
        // each pin its id depends on.
        pins(c.levels);
        const Lines out = run("DUMP ASIC3");
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out[1], "ASIC3 machineid=" + std::to_string(c.type));
        EXPECT_EQ(out[3], c.id) << c.type;
    }
}

Lines decodedChip(const std::string& protect) {
    // The on/off lines follow the register bits upwards. In 0x76d8 bits 2 to 14 belong to SPI
    // through EX1: bit 2 is 0, so SPI is off, and bit 3 is 1, so OWM is on. EXTCF_SEL 0x4011 has
    // bits 0, 4 and 14 set, hence its three yes lines.
    return {
        "ASIC3 device status",
        "ASIC3 machineid=448",
        protect,
        "ASIC3   boardid=0",
        "  CLOCK_CDEX : 0x000076d8 = 00000000 00000000 01110110 11011000  (Page 0)",
        "  - CDEX  :       SPI        off",
        "  - CDEX  :       OWM        on",
        "  - CDEX  :       PWM0       on",
        "  - CDEX  :       PWM1       off",
        "  - CDEX  :       LED0       on",
        "  - CDEX  :       LED1       on",
        "  - CDEX  :       LED2       off",
        "  - CDEX  :       SDHOST     on",
        "  - CDEX  :       SDBUS      on",
        "  - CDEX  :       SMBUS      off",
        "  - CDEX  :       CONTROL_CX on",
        "  - CDEX  :       EX0        on 32.768 kHz",
        "  - CDEX  :       EX1        on 24.576 MHz",
        "  CLOCK_SEL : 0x00000003 = 00000000 00000000 00000000 00000011  (Page 0)",
        "  -  SEL  :       SDIO host clock        24.576 Mhz",
        "  -  SEL  :       SDIO bus  clock        24.576 Mhz",
        "  -  SEL  :       CX        clock        off",
        "  -  LED0/1/2 :  TimeBase        6     6     0",
        "  -  LED0/1/2 :  Period        256   512     0",
        "  -  LED0/1/2 :  Duty          128   256     0",
        "  -  LED0/1/2 :  Autostop        0     0     0",
        "  -  PWM0/1   :  TimeBase        4     0",
        "  -  PWM0/1   :  Period        255     0",
        "  -  PWM0/1   :  Duty          128     0",
        "  EXTCF_SEL : 0x00004011 = 00000000 00000000 01000000 00010001  (Page 0)",
        "  -  EXT  :       slot 0        yes",
        "  -  EXT  :       slot 1        no",
        "  -  EXT  :       slot 2        no",
        "  -  EXT  :       bit  3        no",
        "  -  EXT  :       OWM enable    yes",
        "  -  EXT  :       OWM bus       no",
        "  -  EXT  :       CF0 sleep     no",
        "  -  EXT  :       bit  7        no",
        "  -  EXT  :       CF1 sleep     no",
        "  -  EXT  :       bit  9        no",
        "  -  EXT  :       CF0 pwait     no",
        "  -  EXT  :       CF1 pwait     no",
        "  -  EXT  :       CF0 buffer    no",
        "  -  EXT  :       CF1 buffer    no",
        "  -  EXT  :       SDmem enable  yes",
        "  -  EXT  :       CF  sleep     no",
        "  OWM_CDIV : 0x00000011 = 00000000 00000000 00000000 00010001  (Page 0)",
        "  -  OWM  :       clkdiv        17",
        "  SD_CONFIG_Addr0 : 0x00000800 = 00000000 00000000 00001000 00000000  (Page 0)",
        "  -  SD_CONFIG  :       addr0        0x800",
        "  SD_CONFIG_Addr1 : 0x00000000 = 00000000 00000000 00000000 00000000  (Page 0)",
        "  -  SD_CONFIG  :       addr1        0x0",
    };
}

TEST_F(Asic3Dump, ChipRegistersAtBusShiftOne) {
    // At this spacing registers lie 2 bytes apart, so the protection text is contiguous in memory
    // and prints in full.
    board(1);
    EXPECT_EQ(chipDump(),
              decodedChip("ASIC3 hwprotect=ASIC3 hw6500 series 2004----- / ASIC3 hw6500 "
                          "series 2004"));
}

TEST_F(Asic3Dump, ChipRegistersAtBusShiftTwo) {
    // Registers 4 bytes apart: the protection text's bytes 2 and 3 of each
    // word read 0, so the text ends after its first two characters.
    board(2);
    EXPECT_EQ(chipDump(), decodedChip("ASIC3 hwprotect=AS / AS"));
}

TEST_F(Asic3Dump, RegistersAtTwoModuloFourThroughAWindow) {
    // Without a kernel section for the chip every register is reached
    // through a mapping window, which is made for whole words.
    nlohmann::json table = nlohmann::json::array();
    const nlohmann::json base = sim::loadProfile("hw6515");
    for (const auto& e : base["oemAddressTable"])
        if (e["name"] != "ASIC3") table.push_back(e);
    start(patchedProfile("hw6515", {{"oemAddressTable", table}}));
    run("SET ASIC3GPIOBASE 0x10000000");
    run("SET ASIC3BUSSHIFT 1");
    // A precondition: if a static mapping still covered the chip, the dump would pass without ever
    // using a window.
    ASSERT_EQ(physMapStatic(chipBase), 0u);
    // The same text as with the static mapping is required, although a register such as 0x0C now
    // sits at 0x10000006, in the upper half of its word.
    EXPECT_EQ(chipDump(),
              decodedChip("ASIC3 hwprotect=ASIC3 hw6500 series 2004----- / ASIC3 hw6500 "
                          "series 2004"));
}

TEST_F(Asic3Dump, ProtectionTextWithoutZeroByte) {
    // 24 characters, as long as the default text, fill the field with no terminator. The reader
    // has to stop at the field's end and not run on into what follows.
    board(1, "ABCDEFGHIJKLMNOPQRSTUVWX");
    const Lines out = run("DUMP ASIC3");
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[2], "ASIC3 hwprotect=ABCDEFGHIJKLMNOPQRSTUVWX----- / ABCDEFGHIJKLMNOPQRSTUVWX");
}

TEST_F(Asic3Dump, ChipThatCannotBeMapped) {
    run("SET ASIC3GPIOBASE 0x30000000");
    EXPECT_EQ(run("DUMP ASIC3GPIO"), Lines{"ASIC3: cannot map physical address 30000000"});
    // The heading is printed before the chip is mapped, so it appears even on failure; nothing is
    // decoded after the message.
    EXPECT_EQ(run("DUMP ASIC3"),
              (Lines{"ASIC3 device status", "ASIC3: cannot map physical address 30000000"}));
}

} // namespace
} // namespace dumptest
