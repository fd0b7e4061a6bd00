// Machine type detection, machine defaults, RAM size, frame buffer and the
// machine type rules of BOOT2/BOOT3.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "board/machine_identity.h"
#include "boot/machine.h"
#include "memory/cpuid.h"
#include "script/vars.h"
#include "tests/boot/test_machine.h"
#include "tests/support/handheld_fixture.h"

namespace {

using testmachine::CapturedConsole;
using testmachine::makeHandheld;
using testmachine::ProfileFile;

// Keeps the settings a test changes and puts them back.
class MachineSettings : public testing::Test {
  protected:
    void SetUp() override {
        savedDetected_ = machineIdentity.detectedMachineType;
        savedInstance_ = programInstance;
        savedFrameBuffer_ = frameBufferInfo;
        intVar("MTYPE") = 0;
        intVar("FORCEMTYPE") = 0;
    }
    void TearDown() override {
        machineIdentity.detectedMachineType = savedDetected_;
        programInstance = savedInstance_;
        frameBufferInfo = savedFrameBuffer_;
    }
    testsupport::SavedIntVars saved_{"MTYPE",         "FORCEMTYPE",    "RAMSIZE",
                                     "ASIC3GPIOBASE", "ASIC3SDIOBASE", "ASIC3BUSSHIFT"};
    uint32_t savedDetected_ = 0;
    HINSTANCE savedInstance_ = nullptr;
    FrameBufferInfo savedFrameBuffer_ = {};
};

// --- detectMachineType -------------------------------------------------------------

struct MachineCase {
    const char* oem;
    const char* platform;
    uint32_t type;
};

class DetectMachine : public MachineSettings, public testing::WithParamInterface<MachineCase> {};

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

class BuiltInHandheld : public MachineSettings, public testing::WithParamInterface<BuiltInCase> {};

TEST_P(BuiltInHandheld, DetectionAndDefaults) {
    const BuiltInCase& c = GetParam();
    auto machine = makeHandheld(c.profile);
    intVar("ASIC3GPIOBASE") = 0;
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

TEST_F(MachineSettings, EveryBuiltInProfileIsCovered) {
    EXPECT_EQ(sim::builtinProfileNames(),
              (std::vector<std::string>{"blueangel", "generic-pxa270", "hw6515", "universal"}));
}

// --- Machine defaults ----------------------------------------------------------------

struct DefaultsCase {
    uint32_t type;
    uint32_t gpioBase, sdioBase, busShift, ramSize;
};

class MachineDefaults : public MachineSettings, public testing::WithParamInterface<DefaultsCase> {};

TEST_P(MachineDefaults, AppliedForTheDetectedType) {
    const DefaultsCase& c = GetParam();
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

class RamSize : public MachineSettings, public testing::WithParamInterface<RamCase> {};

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

TEST_F(MachineSettings, BuiltInHandheldHas64MegabytesOfRam) {
    auto machine = makeHandheld("hw6515", false);
    detectRamSize();
    EXPECT_EQ(intVar("RAMSIZE"), 0x04000000u);
}

// --- queryFrameBuffer / VRAM -----------------------------------------------------------

TEST_F(MachineSettings, VramIsTheProfilesFrameBuffer) {
    for (const std::string& name : sim::builtinProfileNames()) {
        auto machine = makeHandheld(name);
        const nlohmann::json& p = machine->profile();
        if (!p.contains("screen") || !p["screen"].contains("framebuffer")) continue;
        frameBufferInfo = {};
        uint32_t expected = sim::u32(p["screen"]["framebuffer"]);
        EXPECT_EQ(queryFrameBuffer(), expected) << name;
        EXPECT_NE(frameBufferInfo.address, 0u) << name;
        EXPECT_EQ(frameBufferInfo.width, sim::u32(p["screen"]["width"])) << name;
        EXPECT_EQ(frameBufferInfo.height, sim::u32(p["screen"]["height"])) << name;
        EXPECT_EQ(frameBufferInfo.bpp, sim::u32(p["screen"]["bpp"])) << name;
        EXPECT_EQ(varVram(false, nullptr, 0), expected) << name;
    }
}

TEST_F(MachineSettings, Hw6515FrameBuffer) {
    auto machine = makeHandheld("hw6515");
    EXPECT_EQ(queryFrameBuffer(), 0xA3C00000u);
    EXPECT_EQ(frameBufferInfo.width, 240u);
    EXPECT_EQ(frameBufferInfo.height, 240u);
    EXPECT_EQ(frameBufferInfo.bpp, 16u);
}

TEST_F(MachineSettings, WithoutFrameBufferTheLastInfoStays) {
    ProfileFile profile("hw6515", [](nlohmann::json& p) { p.erase("screen"); });
    auto machine = makeHandheld(profile.path());
    // The kernel's cached view of RAM, as if an earlier query had found it.
    frameBufferInfo = {0x80001000, 1, 2, 3};
    EXPECT_EQ(queryFrameBuffer(), 0xA0001000u);
    EXPECT_EQ(frameBufferInfo.address, 0x80001000u);
    EXPECT_EQ(frameBufferInfo.width, 1u);
    EXPECT_EQ(frameBufferInfo.height, 2u);
    EXPECT_EQ(frameBufferInfo.bpp, 3u);
    frameBufferInfo = {};
    EXPECT_EQ(queryFrameBuffer(), 0xFFFFFFFFu); // address 0 is not mapped
}

// --- resolveBootMachineType --------------------------------------------------------------

struct ResolveCase {
    uint32_t detected, mtype, force;
    bool ok;
    uint32_t finalType;
    std::vector<std::string> console;
};

class ResolveBoot : public MachineSettings, public testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveBoot, SettlesTheMachineType) {
    const ResolveCase& c = GetParam();
    CapturedConsole console;
    machineIdentity.detectedMachineType = c.detected;
    intVar("MTYPE") = c.mtype;
    intVar("FORCEMTYPE") = c.force;
    EXPECT_EQ(resolveBootMachineType(), c.ok);
    EXPECT_EQ(intVar("MTYPE"), c.finalType);
    EXPECT_EQ(CapturedConsole::lines(), c.console);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rules, ResolveBoot, testing::Values(
    ResolveCase{0, 0, 0, false, 0, {"Error: undefined MTYPE"}},
    ResolveCase{0, 0, 1003, false, 0, {"Error: undefined MTYPE"}},
    ResolveCase{855, 0, 0, true, 855, {"boot MTYPE=855"}},
    ResolveCase{855, 855, 0, true, 855, {"boot MTYPE=855"}},
    ResolveCase{0, 777, 0, true, 777, {"boot MTYPE=777"}},
    ResolveCase{855, 448, 0, true, 855, {"override MTYPE=855 (448)", "boot MTYPE=855"}},
    ResolveCase{855, 448, 448, true, 448,
                {"override MTYPE=855 (448)", "force MTYPE=448 (855)", "boot MTYPE=448"}},
    ResolveCase{0, 777, 1003, true, 1003, {"force MTYPE=1003 (777)", "boot MTYPE=1003"}}));
// clang-format on

// --- BOOT3 -----------------------------------------------------------------------------

std::string rcdataLine() {
    HRSRC r = FindResourceW(programInstance, MAKEINTRESOURCEW(1001), RT_RCDATA);
    HGLOBAL loaded = LoadResource(programInstance, r);
    char line[64];
    snprintf(line, sizeof line, "RCDATA=0x%8.8x siz=%u", ResourceDeviceAddress(loaded),
             unsigned(SizeofResource(programInstance, r)));
    return line;
}

TEST_F(MachineSettings, Boot3ReportsTypeAndResource) {
    auto machine = makeHandheld("hw6515");
    machineIdentity.detectedMachineType = 1003;
    intVar("MTYPE") = 448;
    intVar("FORCEMTYPE") = 999; // no part in BOOT3
    CapturedConsole console;
    boot3Command();
    std::string rcdata = rcdataLine();
    EXPECT_EQ(CapturedConsole::lines(),
              (std::vector<std::string>{"forcing MTYPE=1003 (448)", "MTYPE=1003", rcdata}));
    EXPECT_EQ(intVar("MTYPE"), 1003u);
    // The resource is the source text of the processor routines.
    std::ifstream source(BRELK_SOURCE_DIR "/memory/lowlevel.S", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    EXPECT_NE(rcdata.find(" siz=" + std::to_string(text.size())), std::string::npos) << rcdata;
    EXPECT_EQ(rcdata.find("RCDATA=0x00000000"), std::string::npos);
}

TEST_F(MachineSettings, Boot3KeepsAnMtypeSetWithoutDetection) {
    auto machine = makeHandheld("hw6515");
    machineIdentity.detectedMachineType = 0;
    intVar("MTYPE") = 777;
    CapturedConsole console;
    boot3Command();
    EXPECT_EQ(CapturedConsole::lines(), (std::vector<std::string>{"MTYPE=777", rcdataLine()}));
}

TEST_F(MachineSettings, Boot3WithoutTypeStopsAtTheAlert) {
    auto machine = makeHandheld("hw6515");
    machineIdentity.detectedMachineType = 0;
    intVar("MTYPE") = 0;
    CapturedConsole console;
    boot3Command();
    EXPECT_EQ(CapturedConsole::lines(), (std::vector<std::string>{"Error: undefined MTYPE"}));
}

TEST_F(MachineSettings, Boot3WithoutResourceSaysSo) {
    auto machine = makeHandheld("hw6515", false);
    machineIdentity.detectedMachineType = 1003;
    CapturedConsole console;
    boot3Command();
    EXPECT_EQ(CapturedConsole::lines(),
              (std::vector<std::string>{"MTYPE=1003", "kernel2 RCDATA load failed"}));
}

TEST_F(MachineSettings, GenericBoardHasNoMachineType) {
    auto machine = makeHandheld("generic-pxa270");
    machineIdentity.detectedMachineType = detectMachineType();
    EXPECT_EQ(machineIdentity.detectedMachineType, 0u);
    CapturedConsole console;
    boot3Command();
    EXPECT_EQ(CapturedConsole::lines(), (std::vector<std::string>{"Error: undefined MTYPE"}));
}

} // namespace
