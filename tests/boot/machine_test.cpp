// The frame buffer the boot draws on (VRAM), the machine type rules of
// BOOT2/BOOT3 and BOOT3 itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "boot/machine.h"
#include "memory/translate.h"
#include "output/program.h"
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
        // A geometry found by an earlier test would outlive it and answer a later query, so each
        // test starts with none.
        forgetFrameBuffer();
        intVar("MTYPE") = 0;
        intVar("FORCEMTYPE") = 0;
    }
    void TearDown() override {
        machineIdentity.detectedMachineType = savedDetected_;
        programInstance = savedInstance_;
        // Done here as well, so that no geometry of a destroyed handheld is left for tests outside
        // this fixture.
        forgetFrameBuffer();
    }
    // As a member this is constructed before SetUp runs, which matters because SetUp zeroes MTYPE
    // and FORCEMTYPE.
    testsupport::SavedIntVars saved_{"MTYPE",         "FORCEMTYPE",    "RAMSIZE",
                                     "ASIC3GPIOBASE", "ASIC3SDIOBASE", "ASIC3BUSSHIFT"};
    uint32_t savedDetected_ = 0;
    HINSTANCE savedInstance_ = nullptr;
};

// --- queryFrameBuffer / VRAM -----------------------------------------------------------

TEST_F(MachineSettings, VramIsTheProfilesFrameBuffer) {
    for (const std::string& name : sim::builtinProfileNames()) {
        auto machine = makeHandheld(name);
        const nlohmann::json& p = machine->profile();
        // The profile is a const json, where operator[] on a missing key is undefined, so both
        // levels are tested with contains() first.
        if (!p.contains("screen") || !p["screen"].contains("framebuffer")) continue;
        // Without this, a profile whose query failed could be answered with the geometry of the
        // profile before it in the loop.
        forgetFrameBuffer();
        const uint32_t expected = sim::u32(p["screen"]["framebuffer"]);
        const BootFrameBuffer fb = queryFrameBuffer();
        EXPECT_EQ(fb.phys, expected) << name;
        // The profile gives only the physical address, so the virtual one can merely be checked
        // for being set.
        EXPECT_NE(fb.geometry.address, 0u) << name;
        EXPECT_EQ(fb.geometry.width, sim::u32(p["screen"]["width"])) << name;
        EXPECT_EQ(fb.geometry.height, sim::u32(p["screen"]["height"])) << name;
        EXPECT_EQ(fb.geometry.bpp, sim::u32(p["screen"]["bpp"])) << name;
        EXPECT_EQ(varVram(false, nullptr, 0), expected) << name;
    }
}

TEST_F(MachineSettings, Hw6515FrameBuffer) {
    auto machine = makeHandheld("hw6515");
    const BootFrameBuffer fb = queryFrameBuffer();
    EXPECT_EQ(fb.phys, 0xA3C00000u);
    EXPECT_NE(fb.geometry.address, 0u);
    // The address is copied from the result itself, so this compares only width, height and depth;
    // the line above covers the address.
    EXPECT_EQ(fb.geometry, (FrameBufferGeometry{fb.geometry.address, 240, 240, 16}));
}

TEST_F(MachineSettings, WithoutFrameBufferTheLastGeometryStays) {
    FrameBufferGeometry found;
    {
        // The inner scope destroys this handheld before the next one is made, while the geometry
        // found on it stays in `found`.
        auto machine = makeHandheld("hw6515");
        found = queryFrameBuffer().geometry;
        ASSERT_NE(found.address, 0u);
    }
    // Declared before the handheld that uses its path, so it is destroyed after it.
    ProfileFile profile("hw6515", [](nlohmann::json& p) { p.erase("screen"); });
    auto machine = makeHandheld(profile.path());
    // The driver answers neither escape: the geometry found before stays,
    // translated on this handheld.
    const BootFrameBuffer fb = queryFrameBuffer();
    EXPECT_EQ(fb.geometry, found);
    EXPECT_EQ(fb.phys, virtToPhys(found.address));
    // With nothing remembered there is nothing to fall back on: the query gives an all-zero
    // geometry, and VRAM reads as all ones, not 0.
    forgetFrameBuffer();
    EXPECT_EQ(queryFrameBuffer().geometry, FrameBufferGeometry{});
    EXPECT_EQ(varVram(false, nullptr, 0), 0xFFFFFFFFu); // address 0 is not mapped
}

// --- resolveBootMachineType --------------------------------------------------------------

struct ResolveCase {
    // The first three fields are inputs; `finalType` is MTYPE afterwards, which stays 0 when the
    // call fails.
    uint32_t detected, mtype, force;
    bool ok;
    uint32_t finalType;
    std::vector<std::string> console;
};

// The rows show an order of precedence. A detected type replaces a different MTYPE, then
// FORCEMTYPE replaces the outcome, but only if there is a type to replace: 0/777/1003 ends as
// 1003, while 0/0/1003 fails. With 855/448/448 both steps happen, so MTYPE goes from 448 to 855
// and back to 448, with a line for each.
class ResolveBoot : public MachineSettings, public testing::WithParamInterface<ResolveCase> {};

TEST_P(ResolveBoot, SettlesTheMachineType) {
    const ResolveCase& c = GetParam();
    // Constructing it empties the shared call list, so a row sees only its own lines.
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
    // Builds the line BOOT3 should print from the resource itself, because the address is known
    // only at run time. It goes through `programInstance`, so the handheld of the test must still
    // exist.
    HRSRC r = FindResourceW(programInstance, MAKEINTRESOURCEW(1001), RT_RCDATA);
    HGLOBAL loaded = LoadResource(programInstance, r);
    // The longest result is 32 characters (9 + 8 + 5 + 10 digits) plus the terminator.
    char line[64];
    snprintf(line, sizeof line, "RCDATA=0x%8.8x siz=%u", ResourceDeviceAddress(loaded),
             unsigned(SizeofResource(programInstance, r)));
    return line;
}

TEST_F(MachineSettings, Boot3ReportsTypeAndResource) {
    auto machine = makeHandheld("hw6515");
    machineIdentity.detectedMachineType = 1003;
    // Differs from the detected 1003, which is what brings out the "forcing" line with the old
    // value in brackets.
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
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. Binary mode above keeps the length equal to the file's byte count.
    std::string text((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    EXPECT_NE(rcdata.find(" siz=" + std::to_string(text.size())), std::string::npos) << rcdata;
    // The expected line comes from the same lookup as the printed one, so a zero address would
    // match on both sides; this check rules it out. The format pads to eight digits, hence the
    // eight zeros.
    EXPECT_EQ(rcdata.find("RCDATA=0x00000000"), std::string::npos);
}

TEST_F(MachineSettings, Boot3KeepsAnMtypeSetWithoutDetection) {
    auto machine = makeHandheld("hw6515");
    machineIdentity.detectedMachineType = 0;
    // With no detected type to compare against, 777 is kept and no "forcing" line appears.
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
    // The alert is the only output: the resource is not reported once the type is missing.
    EXPECT_EQ(CapturedConsole::lines(), (std::vector<std::string>{"Error: undefined MTYPE"}));
}

TEST_F(MachineSettings, Boot3WithoutResourceSaysSo) {
    // `false` leaves out the program's code and resources, so the resource lookup has nothing to
    // find.
    auto machine = makeHandheld("hw6515", false);
    // MTYPE is still 0 from SetUp, and taking over the detected type then prints no "forcing"
    // line, unlike the 448 case above.
    machineIdentity.detectedMachineType = 1003;
    CapturedConsole console;
    boot3Command();
    EXPECT_EQ(CapturedConsole::lines(),
              (std::vector<std::string>{"MTYPE=1003", "kernel2 RCDATA load failed"}));
}

TEST_F(MachineSettings, GenericBoardHasNoMachineType) {
    auto machine = makeHandheld("generic-pxa270");
    // Detection has to run after the handheld is made, since it examines the current machine.
    machineIdentity.detectedMachineType = detectMachineType();
    EXPECT_EQ(machineIdentity.detectedMachineType, 0u);
    CapturedConsole console;
    boot3Command();
    EXPECT_EQ(CapturedConsole::lines(), (std::vector<std::string>{"Error: undefined MTYPE"}));
}

} // namespace
