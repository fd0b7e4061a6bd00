// The machine table: detection of the machine type from the OEM and platform
// strings, the start-up defaults, the RAM size, and what each row says about
// its board and its boot.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "memory/cpuid.h"
#include "script/vars.h"
#include "tests/boot/test_machine.h"
#include "tests/support/handheld_fixture.h"

namespace {

using testmachine::makeHandheld;
using testmachine::ProfileFile;

// Keeps the settings a test changes and puts them back.
class BoardSettings : public testing::Test {
  protected:
    // Detection and defaults write these global variables, so a test of this fixture that changes
    // another one must add its name here, or the value stays for later tests.
    testsupport::SavedIntVars saved_{"RAMSIZE", "ASIC3GPIOBASE", "ASIC3SDIOBASE", "ASIC3BUSSHIFT"};
};

// --- detectMachineType -------------------------------------------------------------

struct MachineCase {
    const char* oem;
    const char* platform;
    // 0 when no row matches both strings.
    uint32_t type;
};

class DetectMachine : public BoardSettings, public testing::WithParamInterface<MachineCase> {};

// The strings go in through a changed profile because detectMachineType takes no arguments and
// asks the running handheld. Extra text after a known beginning is accepted: "PH10B 1.23" still
// gives 448, and platform "PocketPC2003" still gives 1003.
TEST_P(DetectMachine, FromOemAndPlatformStrings) {
    const MachineCase& c = GetParam();
    ProfileFile profile("hw6515", [&](nlohmann::json& p) {
        p["oemInfo"] = c.oem;
        p["platformType"] = c.platform;
    });
    auto machine = makeHandheld(profile.path(), false);
    EXPECT_EQ(detectMachineType(), c.type) << c.oem << " / " << c.platform;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, DetectMachine, testing::Values(
    MachineCase{"PU10", "PocketPC", 855},
    MachineCase{"PM10", "PocketPC", 875},
    MachineCase{"PH10A", "PocketPC", 448},
    MachineCase{"PH10B 1.23", "PocketPC", 448},
    MachineCase{"PH20B1", "PocketPC", 766},
    MachineCase{"PA10B", "PocketPC", 959},
    MachineCase{"PH10C", "PocketPC", 999},
    MachineCase{"PH10D3", "PocketPC", 999},
    MachineCase{"hp iPAQ hw6515", "PocketPC", 1003},
    MachineCase{"hp iPAQ hw65", "PocketPC", 1003},
    MachineCase{"hp iPAQ hw6515", "PocketPC2003", 1003}));

// Both strings must begin with the full expected text, in the same case. "PH10" stops before the
// letter that tells 448 from 999, "xPU10" has the prefix in the wrong place, and "Pocket" is too
// short for the platform.
INSTANTIATE_TEST_SUITE_P(NoMatch, DetectMachine, testing::Values(
    MachineCase{"PH10B", "SmartPhone", 0},
    MachineCase{"PH10B", "Pocket", 0},
    MachineCase{"PH10B", "", 0},
    MachineCase{"ph10b", "PocketPC", 0},
    MachineCase{"PH10", "PocketPC", 0},
    MachineCase{"hp iPAQ hw6", "PocketPC", 0},
    MachineCase{"xPU10", "PocketPC", 0},
    MachineCase{"", "PocketPC", 0},
    MachineCase{"Generic PXA270 board", "PocketPC", 0}));
// clang-format on

// The built-in handhelds as the start-up sequence sees them.
struct BuiltInCase {
    const char* profile;
    uint32_t type;
    uint32_t ramSize; // after detection and the machine's defaults
    uint32_t gpioBase;
};

class BuiltInHandheld : public BoardSettings, public testing::WithParamInterface<BuiltInCase> {};

TEST_P(BuiltInHandheld, DetectionAndDefaults) {
    const BuiltInCase& c = GetParam();
    auto machine = makeHandheld(c.profile);
    // Cleared first, so that a type without defaults, such as that of generic-pxa270, is seen to
    // leave 0.
    intVar("ASIC3GPIOBASE") = 0;
    // The RAM size has to be detected before the defaults are applied, because a machine's default
    // may replace it. Type 855 sets 0x04000000 this way; in the reverse order detection would
    // overwrite that value.
    detectRamSize();
    uint32_t type = detectMachineType();
    applyMachineDefaults(type);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(intVar("RAMSIZE"), c.ramSize);
    EXPECT_EQ(intVar("ASIC3GPIOBASE"), c.gpioBase);
    detectCpuFamily();
    ASSERT_NE(currentCpuFamily, nullptr);
    EXPECT_EQ(std::u16string(currentCpuFamily->name), u"PXA2xx");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Profiles, BuiltInHandheld, testing::Values(
    BuiltInCase{"hw6515", 1003, 0x04000000, 0x10000000},
    BuiltInCase{"blueangel", 766, 0x04000000, 0x0C000000},       // "PH20B"
    BuiltInCase{"universal", 855, 0x04000000, 0x10000000},       // "PU10", version 5
    BuiltInCase{"generic-pxa270", 0, 0x03500000, 0}));           // version 5: unrounded
// clang-format on

TEST_F(BoardSettings, EveryBuiltInProfileIsCovered) {
    // Compares the whole list, so a new built-in profile fails here until it is added, which is
    // the moment to give it a BuiltInCase too.
    EXPECT_EQ(sim::builtinProfileNames(),
              (std::vector<std::string>{"blueangel", "generic-pxa270", "hw6515", "universal"}));
}

// --- Machine defaults ----------------------------------------------------------------

struct DefaultsCase {
    uint32_t type;
    uint32_t gpioBase, sdioBase, busShift, ramSize;
};

class MachineDefaults : public BoardSettings, public testing::WithParamInterface<DefaultsCase> {};

TEST_P(MachineDefaults, AppliedForTheDetectedType) {
    const DefaultsCase& c = GetParam();
    // Four distinct marker values that no row sets. A variable that still holds its marker
    // afterwards was left alone by applyMachineDefaults.
    intVar("ASIC3GPIOBASE") = 0x11111111;
    intVar("ASIC3SDIOBASE") = 0x22222222;
    intVar("ASIC3BUSSHIFT") = 0x33;
    intVar("RAMSIZE") = 0x44444444;
    applyMachineDefaults(c.type);
    EXPECT_EQ(intVar("ASIC3GPIOBASE"), c.gpioBase);
    EXPECT_EQ(intVar("ASIC3SDIOBASE"), c.sdioBase);
    EXPECT_EQ(intVar("ASIC3BUSSHIFT"), c.busShift);
    EXPECT_EQ(intVar("RAMSIZE"), c.ramSize);
}

// Must equal the markers set in AppliedForTheDetectedType, since in the table they mean
// "unchanged". Type 959, for example, keeps G, S and B and replaces only the RAM size.
constexpr uint32_t G = 0x11111111, S = 0x22222222, B = 0x33, R = 0x44444444;
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, MachineDefaults, testing::Values(
    DefaultsCase{448, 0x0D800000, 0x0C800000, 2, R},
    DefaultsCase{766, 0x0C000000, 0x0E000000, 1, R},
    DefaultsCase{855, 0x10000000, 0x0C000000, 1, 0x04000000},
    DefaultsCase{959, G, S, B, 0x04000000},
    DefaultsCase{1003, 0x10000000, 0x0C000000, 1, R},
    DefaultsCase{875, G, S, B, R},
    DefaultsCase{999, G, S, B, R},
    DefaultsCase{0, G, S, B, R}));
// clang-format on

// --- detectRamSize ---------------------------------------------------------------------

struct RamCase {
    uint32_t major;
    uint32_t totalPhys;
    uint32_t storeSize;
    uint32_t ramSize;
};

class RamSize : public BoardSettings, public testing::WithParamInterface<RamCase> {};

// Version 4 with 0x02F6D000 of memory and 0x00E00000 of store adds up to 0x03D6D000, which rounds
// up to 0x04000000. One byte above a multiple of 8 MB already costs a full step: 0x01800001
// becomes 0x02000000.
TEST_P(RamSize, FromMemoryStatusAndStore) {
    const RamCase& c = GetParam();
    ProfileFile profile("hw6515", [&](nlohmann::json& p) {
        p["ceVersion"]["major"] = c.major;
        p["memory"]["totalPhys"] = c.totalPhys;
        p["memory"]["storeSize"] = c.storeSize;
    });
    auto machine = makeHandheld(profile.path(), false);
    intVar("RAMSIZE") = 0;
    detectRamSize();
    EXPECT_EQ(intVar("RAMSIZE"), c.ramSize);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rules, RamSize, testing::Values(
    // Before version 5: memory and store together, rounded up to 8 MB.
    RamCase{4, 28 << 20, 2 << 20, 32 << 20},
    RamCase{4, 0x02F6D000, 0x00E00000, 0x04000000},
    RamCase{4, 0x01000000, 0x00800000, 0x01800000},
    RamCase{4, 0x01000001, 0x00800000, 0x02000000},
    RamCase{3, 0x01F00000, 0, 0x02000000},
    // From version 5 on: the total physical memory alone, unrounded.
    RamCase{5, 0x02F6D000, 0x00E00000, 0x02F6D000},
    RamCase{6, 0x07A00000, 0x01000000, 0x07A00000}));
// clang-format on

TEST_F(BoardSettings, BuiltInHandheldHas64MegabytesOfRam) {
    auto machine = makeHandheld("hw6515", false);
    detectRamSize();
    EXPECT_EQ(intVar("RAMSIZE"), 0x04000000u);
}

// --- The rows ---------------------------------------------------------------------------

TEST(MachineTable, OneRowPerMachineType) {
    std::set<uint32_t> types;
    for (const MachineRow& row : machineRows()) {
        EXPECT_NE(row.type, 0u);
        // insert reports false for a type already in the set, so two rows with the same type fail
        // here.
        EXPECT_TRUE(types.insert(row.type).second) << row.type;
        EXPECT_FALSE(row.oemPrefixes.empty()) << row.type;
        // Compares addresses, so the lookup must return the table's own row and not an equal copy.
        EXPECT_EQ(&machineRow(row.type), &row);
    }
    EXPECT_EQ(types, (std::set<uint32_t>{448, 766, 855, 875, 959, 999, 1003}));
}

// machineRow returns a reference for any of these types, so a caller can read the fields without a
// check first. Type 406 has no row, although the Linux boot accepts it as a machine number.
TEST(MachineTable, UnknownTypesHaveTheEmptyRow) {
    for (const uint32_t type : {0u, 406u, 0xFFFFFFFFu}) {
        const MachineRow& row = machineRow(type);
        EXPECT_EQ(row.type, 0u) << type;
        EXPECT_FALSE(row.asic3) << type;
        EXPECT_EQ(row.ramSize, 0u) << type;
        EXPECT_EQ(row.egpioAddress, 0u) << type;
        EXPECT_EQ(row.ckenNames, CkenNames::Unknown) << type;
        EXPECT_FALSE(row.boot.stopsDevices) << type;
        EXPECT_EQ(row.boot.asic3BootBit, 0u) << type;
        EXPECT_STREQ(asic3GpioName(row, 0), "?");
    }
}

struct BoardCase {
    uint32_t type;
    uint32_t egpio;
    CkenNames cken;
    bool stopsDevices;
    // The bit the boot clears in an ASIC3 register, 0 for a row that has none. In the table below
    // only 855 sets it.
    uint16_t asic3BootBit;
};

class MachineBoard : public testing::TestWithParam<BoardCase> {};

TEST_P(MachineBoard, WatchersAndBoot) {
    const BoardCase& c = GetParam();
    const MachineRow& row = machineRow(c.type);
    EXPECT_EQ(row.egpioAddress, c.egpio);
    EXPECT_EQ(row.ckenNames, c.cken);
    EXPECT_EQ(row.boot.stopsDevices, c.stopsDevices);
    EXPECT_EQ(row.boot.asic3BootBit, c.asic3BootBit);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, MachineBoard, testing::Values(
    BoardCase{448, 0, CkenNames::Unknown, false, 0},
    BoardCase{766, 0x41300004, CkenNames::Pxa26x, false, 0},
    BoardCase{855, 0xA04D833C, CkenNames::Pxa27x, true, 0x1000},
    BoardCase{875, 0, CkenNames::Unknown, true, 0},
    BoardCase{959, 0, CkenNames::Unknown, true, 0},
    BoardCase{999, 0, CkenNames::Unknown, true, 0},
    BoardCase{1003, 0xA0320000, CkenNames::Pxa27x, true, 0}));
// clang-format on

TEST(MachineTable, Asic3GpioNames) {
    // Three answers are possible: a name, an empty string, or "?". The row of 766 gives both of
    // the last two, so code that tests for "?" does not catch its pins 10 and 63.
    EXPECT_STREQ(asic3GpioName(machineRow(855), 52), "KEY_UP");
    EXPECT_STREQ(asic3GpioName(machineRow(855), 16), "phone ready?");
    EXPECT_STREQ(asic3GpioName(machineRow(855), 60), "FL_PWR");
    EXPECT_STREQ(asic3GpioName(machineRow(766), 10), "");
    EXPECT_STREQ(asic3GpioName(machineRow(766), 63), "");
    EXPECT_STREQ(asic3GpioName(machineRow(766), 54), "?");
    EXPECT_STREQ(asic3GpioName(machineRow(1003), 52), "?");
    EXPECT_STREQ(asic3GpioName(machineRow(448), 0), "?");
}

// The first pin of a row carries the highest weight. For 855, pin 35 reads 1 and counts 8, pins 43
// and 44 read 0, and pin 45 adds 1, giving 9. For 448, pins 37, 36 and 35 give 4 + 0 + 1 = 5. Rows
// without board pins give -1.
TEST(MachineTable, BoardIdFromTheLevelsOfItsPins) {
    // Levels: pin n reads n & 1, pin 43 reads 0.
    auto level = [](uint32_t pin) { return pin == 43 ? 0u : pin & 1; };
    EXPECT_EQ(boardId(machineRow(855), level), 8 * 1 + 4 * 0 + 2 * 0 + 1); // 35, 43, 44, 45
    EXPECT_EQ(boardId(machineRow(448), level), 4 * 1 + 2 * 0 + 1);         // 37, 36, 35
    EXPECT_EQ(boardId(machineRow(766), level), -1);
    EXPECT_EQ(boardId(machineRow(0), level), -1);
    // A pin that cannot be read reads 0xFFFF, and the arithmetic keeps it.
    auto unreadable = [](uint32_t) { return 0xFFFFu; };
    // The levels are not cut down to one bit before weighting: (4 + 2 + 1) * 0xFFFF is 458745, far
    // above the 7 that three readable pins can reach.
    EXPECT_EQ(boardId(machineRow(448), unreadable), int32_t(7 * 0xFFFFu));
}

} // namespace
