// The Linux boot (BOOT2): the whole sequence on the simulated handheld, down
// to the preloader's copy with the MMU off and the jump into the kernel; what
// it leaves in RAM (tag list, kernel, initrd, page list), on the screen and
// in the registers; the refusals before anything irreversible.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "boot/linux_boot.h"
#include "boot/machine.h"
#include "boot/settings.h"
#include "host/screenshot.h"
#include "memory/coproc.h"
#include "output/program.h"
#include "output/stop.h"
#include "script/vars.h"
#include "sim/harness/screen.h"
#include "sim/hw/bus.h"
#include "sim/hw/clock.h"
#include "sim/hw/cpu.h"
#include "sim/hw/devices.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "tests/memory/machine_fixture.h"
#include "tests/support/png_file.h"

namespace {

using memtest::hex;
using memtest::Lines;
using End = sim::Cpu::Departure::End;

constexpr uint32_t R = 0xA0000000;
constexpr uint32_t ICMR = 0x40D00004, ICMR2 = 0x40D000A0, CKEN = 0x41300004, UDCCR = 0x40600000,
                   UHCCOMS = 0x4C000008, DRCMR0 = 0x40000100, DCSR0 = 0x40000000;

struct HandedOver {
    sim::Cpu::Departure departure;
};

std::string pattern(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(gen());
    return s;
}

// Open file descriptors of this process, but for the host's page map, which
// the simulated RAM opens once, the first time it copies a large block.
size_t openFiles() {
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(e.path(), error).string();
        if (!target.ends_with("/pagemap")) n++;
    }
    return n;
}

// One tag of the list as found in RAM.
struct Tag {
    uint32_t words;
    uint32_t code;
    std::vector<uint32_t> data;
    bool operator==(const Tag&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Tag& t) {
    o << "{" << t.words << ", " << hex(t.code) << ",";
    for (uint32_t d : t.data)
        o << " " << hex(d);
    return o << "}";
}

std::vector<uint32_t> cmdlineWords(const std::string& text) {
    std::string bytes = text;
    bytes.push_back('\0');
    std::vector<uint32_t> words((text.size() + 12) / 4 - 2, 0);
    std::memcpy(words.data(), bytes.data(), std::min(bytes.size(), words.size() * 4));
    return words;
}

class BootTest : public memtest::MachineTest {
  protected:
    void SetUp() override {
        savedDetected_ = machineIdentity.detectedMachineType;
        start("generic-pxa270");
    }
    void TearDown() override {
        run("SET KERNEL zimage");
        run("SET INITRD initrd");
        run("SET CMDLINE \"root=/dev/ram0 ro console=tty0\"");
        machineIdentity.detectedMachineType = savedDetected_;
        forgetFrameBuffer();
        MachineTest::TearDown();
    }

    // A fresh handheld of the profile, set up as the start-up sequence
    // would, booting with no pauses.
    void start(const std::string& profile) {
        MachineTest::start(profile);
        forgetFrameBuffer();
        machineIdentity.detectedMachineType = detectMachineType();
        detectRamSize();
        applyMachineDefaults(machineIdentity.detectedMachineType);
        intVar("MTYPE") = 0;
        intVar("FORCEMTYPE") = 0;
        intVar("RAMADDR") = R;
        intVar("BOOTSPD") = 0;
        machine().cpu().setHandOverHandler(
            [](const sim::Cpu::Departure& d) { throw HandedOver{d}; });
        run("SET KERNEL \"kernel.bin\"");
        run("SET INITRD \"initrd.bin\"");
    }

    // Runs the boot; the departure of the core when it handed over.
    bool boot(sim::Cpu::Departure& d) {
        try {
            bootLinux();
        } catch (const HandedOver& h) {
            d = h.departure;
            lines_ = memtest::console().take();
            return true;
        }
        lines_ = memtest::console().take();
        return false;
    }
    // Runs the boot expecting it to be refused; the console lines.
    Lines refused() {
        sim::Cpu::Departure d;
        EXPECT_FALSE(boot(d)) << "the machine was handed over";
        return lines_;
    }

    uint32_t word(uint32_t pa) { return machine().bus().read32(pa); }
    std::string bytes(uint32_t pa, size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; i++)
            s[i] = char(machine().bus().read8(pa + uint32_t(i)));
        return s;
    }
    std::vector<Tag> tagsAt(uint32_t pa) {
        std::vector<Tag> tags;
        for (int n = 0; n < 16; n++) {
            Tag t{word(pa), word(pa + 4), {}};
            for (uint32_t i = 2; i < t.words; i++)
                t.data.push_back(word(pa + 4 * i));
            tags.push_back(t);
            if (t.words == 0) break;
            pa += 4 * t.words;
        }
        return tags;
    }
    // A value printed on the console line that begins with prefix.
    uint32_t printed(const std::string& prefix, int index = 0) {
        for (const std::string& l : lines_) {
            if (l.rfind(prefix, 0) != 0) continue;
            uint32_t a = 0, b = 0;
            std::sscanf(l.c_str() + prefix.size(), "%x / %x", &a, &b);
            return index == 0 ? a : b;
        }
        ADD_FAILURE() << "no line " << prefix;
        return 0;
    }
    size_t countLines(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& l : lines_)
            n += l.rfind(prefix, 0) == 0;
        return n;
    }
    bool hasLine(const std::string& line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

    // The pixel of the RAM page map for the page at pa.
    uint16_t mapPixel(uint32_t pa) {
        return machine().bus().read16(machine().devices().frameBuffer() + 0x10000 +
                                      2 * ((pa - R) / 4096));
    }

    Lines lines_;

  private:
    uint32_t savedDetected_ = 0;
    testsupport::SavedIntVars saved_{"MTYPE",   "FORCEMTYPE",    "RAMSIZE",       "RAMADDR",
                                     "BOOTSPD", "ASIC3GPIOBASE", "ASIC3SDIOBASE", "ASIC3BUSSHIFT"};
};

// --- The whole boot ------------------------------------------------------------

TEST_F(BootTest, KernelAndInitrdAreInPlaceWithTheTagListAndTheRegistersOfTheBootProtocol) {
    const std::string kernel = pattern(8192, 1), initrd = pattern(1000000, 2);
    writeFile("kernel.bin", kernel);
    writeFile("initrd.bin", initrd);
    intVar("MTYPE") = 406;
    const uint32_t ramSize = intVar("RAMSIZE");
    const uint32_t ckenBefore = word(CKEN);

    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    EXPECT_EQ(d.end, End::Kernel);
    EXPECT_EQ(d.pc, R + 0x8000);
    EXPECT_EQ(d.r[0], 0u);
    EXPECT_EQ(d.r[1], 406u);
    EXPECT_EQ(d.r[2], R + 0x100);
    EXPECT_EQ(d.cpsr & 0xFF, 0xDFu);   // system mode (the thread's kernel mode), IRQ, FIQ masked
    EXPECT_EQ(d.control & 0x1005, 0u); // MMU, data and instruction caches off
    EXPECT_EQ(d.pid, 0u);

    // The tag list where r2 points, field by field.
    const std::vector<Tag> expected = {
        {5, ATAG_CORE, {0, 4096, 0}},
        {10, ATAG_CMDLINE, cmdlineWords("root=/dev/ram0 ro console=tty0")},
        {4, ATAG_MEM, {ramSize, R}},
        {4, ATAG_INITRD2, {0xA0408000, 1000000}},
        {0, 0, {}},
    };
    EXPECT_EQ(tagsAt(R + 0x100), expected);
    EXPECT_EQ(bytes(R + 0x8000, kernel.size()), kernel);
    EXPECT_EQ(bytes(R + 0x408000, initrd.size()), initrd);

    // The page list behind the preloader: the bundle's pages in order.
    const uint32_t bundle = printed("kernel bundle physical/virtual address: ");
    const uint32_t preloader = printed("Preloader physical/virtual address: ");
    const uint32_t pages = 1 + 2 + (1000000 + 4095) / 4096;
    for (uint32_t i = 0; i < pages; i++)
        ASSERT_EQ(word(preloader + 0x100 + 4 * i), bundle + 4096 * i) << "page " << i;
    // The preloader is the 36 instructions of lowlevel.S.
    EXPECT_EQ(bytes(preloader, 144), std::string(reinterpret_cast<const char*>(lowlevel_blob.code) +
                                                     lowlevel_blob.offsetOf("linux_preloader"),
                                                 144));
    // The identity section of the preloader's megabyte.
    const uint32_t ttb = machine().mmu().tableBase() & 0xFFFFC000;
    EXPECT_EQ(word(ttb + 4 * (preloader >> 20)), (preloader & 0xFFF00000) | 0xC02);

    const Lines head(lines_.begin(), lines_.begin() + 7);
    EXPECT_EQ(head, (Lines{
                        "boot MTYPE=406",
                        "kernel size: 8192 (8192) initrd size: 1000000 (1003520)",
                        "total size: 1008192  kbsize: 1015808 ",
                        "Destination physical kernel address: a0008000",
                        "kernel bundle physical/virtual address: " + hex(bundle) + " / " +
                            hex(printed("kernel bundle physical/virtual address: ", 1)),
                        "Preloader physical/virtual address: " + hex(preloader) + " / " +
                            hex(printed("Preloader physical/virtual address: ", 1)),
                        lines_[6],
                    }));
    EXPECT_EQ(lines_[6].rfind("VRAM virtual: 0x", 0), 0u) << lines_[6];
    EXPECT_NE(
        lines_[6].find(" phy: 0x" + hex(machine().devices().frameBuffer()) + "  w=320 h=240 b=16"),
        std::string::npos)
        << lines_[6];
    EXPECT_EQ(countLines("ptable: "), pages);
    EXPECT_TRUE(hasLine("ptable: page=0 of " + std::to_string(pages) +
                        " pfnn=" + std::to_string((bundle - R) / 4096) + " 0x" + hex(bundle)));
    const Lines tail(lines_.end() - 4, lines_.end());
    EXPECT_EQ(tail[0], "Destination physical initrd address: a0408000");
    EXPECT_EQ(tail[1], "Goodbye wince ...");
    EXPECT_EQ(tail[2].rfind("last message: mmu= 0x", 0), 0u) << tail[2];
    EXPECT_EQ(tail[3], "disabling interrupts ...");

    // The page map: bundle pages ready to jump, the rest of RAM black.
    EXPECT_EQ(mapPixel(bundle), 0xF800);
    EXPECT_EQ(mapPixel(bundle + 4096 * (pages - 1)), 0xF800);
    EXPECT_EQ(mapPixel(bundle + 4096 * pages), 0x0000);
    EXPECT_EQ(mapPixel(R), 0x0000);

    // The screen as a picture shows the same map: the pixel of page a is
    // number 0x8000 + (a - R) / 4096, red where the bundle lies, black over
    // the rest of RAM.
    const std::string picture = (root() / "boot.png").string();
    ASSERT_EQ(host::saveScreenshot(machine(), picture), "");
    const testsupport::PngFile png = testsupport::readPng(picture);
    ASSERT_EQ(png.width, 320u);
    ASSERT_EQ(png.height, 240u);
    auto pixelOf = [&](uint32_t pa) { return png.pixel(0x8000 + (pa - R) / 4096); };
    const std::vector<int> red = {255, 0, 0}, black = {0, 0, 0};
    for (uint32_t i = 0; i < pages; i++)
        ASSERT_EQ(pixelOf(bundle + 4096 * i), red) << "bundle page " << i;
    EXPECT_EQ(pixelOf(bundle + 4096 * pages), black);
    EXPECT_EQ(pixelOf(bundle - 4096), black);
    EXPECT_EQ(pixelOf(R), black);
    EXPECT_EQ(pixelOf(R + ramSize - 4096), black);

    // Interrupts masked at the controller, the clocks of the devices that
    // could disturb memory off; machine 406 keeps its DMA and USB as they were.
    EXPECT_EQ(word(ICMR), 0u);
    EXPECT_EQ(word(ICMR2), 0u);
    EXPECT_EQ(word(CKEN), ckenBefore & ~0x01883C00u);
    EXPECT_EQ(machine().kernel().threadPriority(), 3); // 15 is no priority of the system
}

TEST_F(BootTest, WithoutInitrdTheListEndsAfterMemoryAndTheKernelOfTwoPagesTakesThreePages) {
    const std::string kernel = pattern(8192, 3);
    writeFile("kernel.bin", kernel);
    run("SET INITRD \"\"");
    intVar("MTYPE") = 406;
    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    EXPECT_EQ(d.end, End::Kernel);
    const std::vector<Tag> expected = {
        {5, ATAG_CORE, {0, 4096, 0}},
        {10, ATAG_CMDLINE, cmdlineWords("root=/dev/ram0 ro console=tty0")},
        {4, ATAG_MEM, {intVar("RAMSIZE"), R}},
        {0, 0, {}},
    };
    EXPECT_EQ(tagsAt(R + 0x100), expected);
    EXPECT_EQ(bytes(R + 0x8000, kernel.size()), kernel);
    EXPECT_EQ(lines_[1], "kernel size: 8192 (8192) initrd size: 0 (0)");
    EXPECT_EQ(lines_[2], "total size: 8192  kbsize: 12288 ");
    EXPECT_EQ(countLines("ptable: "), 3u);
    EXPECT_EQ(countLines("Destination physical initrd address"), 0u);
    const uint32_t preloader = printed("Preloader physical/virtual address: ");
    const uint32_t bundle = printed("kernel bundle physical/virtual address: ");
    for (uint32_t i = 0; i < 3; i++)
        EXPECT_EQ(word(preloader + 0x100 + 4 * i), bundle + 4096 * i);
}

TEST_F(BootTest, AnInitrdThatDoesNotOpenIsNoInitrd) {
    writeFile("kernel.bin", pattern(5000, 4));
    run("SET INITRD \"missing.bin\"");
    run("SET CMDLINE \"console=ttyS0,115200 rdinit=/init\"");
    intVar("MTYPE") = 406;
    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    const std::vector<Tag> expected = {
        {5, ATAG_CORE, {0, 4096, 0}},
        {11, ATAG_CMDLINE, cmdlineWords("console=ttyS0,115200 rdinit=/init")},
        {4, ATAG_MEM, {intVar("RAMSIZE"), R}},
        {0, 0, {}},
    };
    EXPECT_EQ(tagsAt(R + 0x100), expected);
    EXPECT_EQ(lines_[1], "kernel size: 5000 (8192) initrd size: 0 (0)");
}

TEST_F(BootTest, AnEmptyKernelPutsTheInitrdRightAfterTheTagPage) {
    const std::string initrd = pattern(10000, 5);
    writeFile("kernel.bin", "");
    writeFile("initrd.bin", initrd);
    intVar("MTYPE") = 406;
    const std::string before = bytes(R + 0x8000, 4096);
    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    EXPECT_EQ(d.end, End::Kernel);
    EXPECT_EQ(bytes(R + 0x408000, initrd.size()), initrd);
    EXPECT_EQ(bytes(R + 0x8000, 4096), before); // nothing copied to the kernel's place
    EXPECT_EQ(tagsAt(R + 0x100)[3], (Tag{4, ATAG_INITRD2, {0xA0408000, 10000}}));
    EXPECT_EQ(countLines("ptable: "), 1u + 3u);
}

TEST_F(BootTest, WithoutAFrameBufferNothingIsDrawnAndNoPageIsListed) {
    testsupport::ProfileFile profile("generic-pxa270",
                                     [](nlohmann::json& p) { p["screen"].erase("framebuffer"); });
    start(profile.path());
    writeFile("kernel.bin", pattern(8192, 6));
    intVar("MTYPE") = 406;
    run("SET INITRD \"\"");
    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    EXPECT_EQ(d.end, End::Kernel);
    EXPECT_EQ(countLines("ptable: "), 0u);
    EXPECT_EQ(lines_[6].rfind("VRAM virtual: 0x00000000 (", 0), 0u) << lines_[6];
    EXPECT_NE(lines_[6].find("  w=0 h=0 b=0"), std::string::npos) << lines_[6];
    EXPECT_EQ(tagsAt(R + 0x100).size(), 4u);
}

TEST_F(BootTest, AWrongIdentitySectionFailsAsOnTheChip) {
    // The preloader's megabyte mapped onto a megabyte with nothing in it:
    // after linux_start's TLB invalidation the jump lands there.
    ULONG pre = 0;
    const uint32_t block = AllocPhysMem(4096, PAGE_EXECUTE_READWRITE, 0, 0, &pre);
    ASSERT_NE(block, 0u);
    dev::copyToDevice(block, lowlevel_blob.code + lowlevel_blob.offsetOf("linux_preloader"), 144);
    dev::write32(block + 0x100, pre);
    const uint32_t ttb = machine().mmu().tableBase() & 0xFFFFC000;
    machine().bus().write32(ttb + 4 * (pre >> 20), 0x60000000 | 0xC02);
    SetKMode(TRUE);
    cli();
    try {
        linux_start(406, 1, R, pre, 1);
    } catch (const HandedOver& h) {
        EXPECT_EQ(h.departure.end, End::Failed) << h.departure.detail;
        EXPECT_FALSE(machine().cpu().handedToKernel());
    }
    SetKMode(FALSE);
}

// --- Device shutdown by machine type ---------------------------------------------

struct MachineCase {
    uint32_t type;
    bool stopsDevices;
};

class BootMachine : public BootTest, public testing::WithParamInterface<MachineCase> {};

TEST_P(BootMachine, DmaAndUsbAreStoppedOnlyOnTheMachinesThatNeedIt) {
    writeFile("kernel.bin", pattern(4096, 7));
    run("SET INITRD \"\"");
    intVar("MTYPE") = GetParam().type;
    machine().bus().write32(DRCMR0, 0x80); // a request mapped to channel 0
    machine().bus().write32(UDCCR, 0x1);   // the device controller on
    machine().bus().write32(CKEN, word(CKEN) & ~0x20u);
    const uint32_t cken = word(CKEN), udccr = word(UDCCR);
    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    EXPECT_EQ(d.r[1], GetParam().type);
    if (GetParam().stopsDevices) {
        EXPECT_EQ(word(DRCMR0), 0u);
        EXPECT_EQ(word(UDCCR), 0u);
        EXPECT_EQ(word(CKEN), (cken & ~0x01883C00u) | 0x20);
    } else {
        EXPECT_EQ(word(DRCMR0), 0x80u);
        EXPECT_EQ(word(UDCCR), udccr);
        EXPECT_EQ(word(CKEN), cken & ~0x01883C00u);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, BootMachine,
                         testing::Values(MachineCase{448, false}, MachineCase{766, false},
                                         MachineCase{406, false}, MachineCase{875, true},
                                         MachineCase{959, true}, MachineCase{999, true},
                                         MachineCase{1003, true}));

TEST_F(BootTest, APxa26xWithoutUsbHostBoots) {
    // The PXA26x has no USB host controller to map; the boot stops it only
    // on the machines whose row says so, and maps it only there.
    start("blueangel");
    writeFile("kernel.bin", pattern(4096, 5));
    run("SET INITRD \"\"");
    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    EXPECT_EQ(d.r[2], R + 0x100);
}

TEST_F(BootTest, Machine855AlsoSilencesTheAsic3AndTheBacklightAndLcdClocks) {
    start("universal");
    ASSERT_EQ(machineIdentity.detectedMachineType, 855u);
    writeFile("kernel.bin", pattern(4096, 8));
    run("SET INITRD \"\"");
    const uint32_t asic3 = intVar("ASIC3GPIOBASE") + 0x184;
    machine().bus().write16(asic3, 0xFFFF);
    const uint16_t asic3Before = machine().bus().read16(asic3);
    ASSERT_NE(asic3Before & 0x1000, 0);
    machine().bus().write32(CKEN, word(CKEN) | 0x10002);
    const uint32_t cken = word(CKEN);
    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    EXPECT_EQ(d.r[1], 855u);
    EXPECT_EQ(machine().bus().read16(asic3), asic3Before & ~0x1000);
    EXPECT_EQ(word(CKEN), ((cken & ~0x01883C00u) | 0x20) & ~0x10002u);
    EXPECT_EQ(word(UDCCR), 0u);
    for (uint32_t c = 0; c < 32; c++)
        EXPECT_EQ(word(DCSR0 + 4 * c) & 0x80000000, 0u) << "channel " << c;
}

// --- The refusals: one error, nothing held, the system goes on -------------------------

class Refusal;

// One way a boot is refused: what the handheld and the settings are made to
// be, and every console line the command then prints.
struct RefusalCase {
    const char* name;
    std::function<void(Refusal&)> setup;
    std::function<Lines(Refusal&)> expected;
};

class Refusal : public BootTest, public testing::WithParamInterface<RefusalCase> {
  public:
    using BootTest::printed;
    using BootTest::start;
    using MachineTest::root;
    using MachineTest::run;
    using MachineTest::writeFile;

    void SetUp() override {
        BootTest::SetUp();
        intVar("MTYPE") = 406;
    }
    void TearDown() override {
        for (uint32_t block : blocks)
            FreePhysMem(block);
        BootTest::TearDown();
    }
    // The bundle's and the preloader's lines as printed, read back.
    std::string bundleLine() {
        const std::string prefix = "kernel bundle physical/virtual address: ";
        return prefix + hex(printed(prefix)) + " / " + hex(printed(prefix, 1));
    }
    std::string preloaderLine() {
        const std::string prefix = "Preloader physical/virtual address: ";
        return prefix + hex(printed(prefix)) + " / " + hex(printed(prefix, 1));
    }
    std::vector<uint32_t> blocks; // taken by a setup, given back after the test
};

// Whatever refuses the boot, the command prints exactly its lines, gives both
// blocks back, closes the files and leaves the interrupts unmasked, and the
// handheld goes on.
TEST_P(Refusal, KeepsTheWholePromise) {
    const RefusalCase& c = GetParam();
    c.setup(*this);
    const uint32_t pages = machine().kernel().pagesInUse();
    const size_t files = openFiles();
    const uint32_t icmr = word(ICMR);
    const Lines got = refused();
    EXPECT_EQ(got, c.expected(*this));
    EXPECT_EQ(machine().kernel().pagesInUse(), pages);
    EXPECT_EQ(openFiles(), files);
    EXPECT_EQ(machine().cpu().interruptMasks(), 0u);
    EXPECT_FALSE(machine().cpu().handedToKernel());
    EXPECT_FALSE(machine().kernel().kernelMode());
    EXPECT_EQ(word(ICMR), icmr);
}

const char* const kHead[] = {"boot MTYPE=406"};
// The three lines of the layout, after the machine type.
Lines withLayout(std::initializer_list<std::string> layout,
                 std::initializer_list<std::string> rest) {
    Lines lines(std::begin(kHead), std::end(kHead));
    lines.insert(lines.end(), layout);
    lines.insert(lines.end(), rest);
    return lines;
}

void noInitrd(Refusal& t) {
    t.run("SET INITRD \"\"");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, Refusal, testing::Values(
    RefusalCase{"NoMachineType",
        [](Refusal&) { intVar("MTYPE") = 0; },
        [](Refusal&) { return Lines{"[Error] undefined MTYPE"}; }},
    RefusalCase{"KernelThatDoesNotOpen",
        [](Refusal&) {},
        [](Refusal&) {
            char path[100];
            makeProgramPath("kernel.bin", path, sizeof path);
            return Lines{"boot MTYPE=406", std::string("[Error] Failed to load kernel ") + path};
        }},
    RefusalCase{"EmptyKernelWithoutInitrd",
        [](Refusal& t) { t.writeFile("kernel.bin", ""); noInitrd(t); },
        [](Refusal&) {
            return withLayout({"kernel size: 0 (0) initrd size: 0 (0)", "total size: 0  kbsize: 4096 ",
                               "Destination physical kernel address: a0008000"},
                              {"[Error] Cannot boot: kernel `kernel.bin' is empty and there is no initrd"});
        }},
    RefusalCase{"KernelLargerThanFourMegabytesWithAnInitrd",
        [](Refusal& t) {
            t.writeFile("kernel.bin", std::string(0x400001, 'k'));
            t.writeFile("initrd.bin", "initrd");
        },
        [](Refusal&) {
            return withLayout({"kernel size: 4194305 (4198400) initrd size: 6 (4096)",
                               "total size: 4194311  kbsize: 4206592 ",
                               "Destination physical kernel address: a0008000"},
                              {"[Error] Cannot boot: the kernel (4194305 bytes) is larger than 4 MB, "
                               "and the initrd placed 4 MB after its start would overwrite it"});
        }},
    RefusalCase{"TagListLargerThanItsPage",
        [](Refusal& t) {
            t.writeFile("kernel.bin", pattern(4096, 9));
            t.writeFile("initrd.bin", "initrd");
            // Longer than a command line can be typed: set as a program would.
            bootSettings.cmdline.set(std::string(4028, 'c').c_str());
        },
        [](Refusal&) {
            return withLayout({"kernel size: 4096 (4096) initrd size: 6 (4096)",
                               "total size: 4102  kbsize: 12288 ",
                               "Destination physical kernel address: a0008000"},
                              {"[Error] Cannot boot: the boot tags need 4100 bytes, more than their "
                               "page of 4096 (CMDLINE too long)"});
        }},
    RefusalCase{"RamAddressNotOnAPage",
        [](Refusal& t) { t.writeFile("kernel.bin", pattern(4096, 11)); intVar("RAMADDR") = R + 0x800; },
        [](Refusal&) {
            return withLayout({"kernel size: 4096 (4096) initrd size: 0 (0)",
                               "total size: 4096  kbsize: 8192 ",
                               "Destination physical kernel address: a0008800"},
                              {"[Error] Cannot boot: RAMADDR a0000800 is not a multiple of 4096"});
        }},
    RefusalCase{"NotEnoughMemoryForTheBundle",
        [](Refusal& t) {
            t.writeFile("kernel.bin", "");
            std::filesystem::resize_file(t.root() / "kernel.bin", 60 << 20); // more than the handheld has
            noInitrd(t);
        },
        [](Refusal&) {
            return withLayout({"kernel size: 62914560 (62914560) initrd size: 0 (0)",
                               "total size: 62914560  kbsize: 62918656 ",
                               "Destination physical kernel address: a0008000"},
                              {"FATAL: Not enough memory 62922751 for the kernel bundle!"});
        }},
    RefusalCase{"NotEnoughMemoryForThePreloader",
        [](Refusal& t) {
            // A kernel whose bundle takes every page the program may have.
            ULONG pa = 0;
            uint32_t pages = 0;
            for (uint32_t n = intVar("RAMSIZE") / 4096; n > 0 && !pages; n--) {
                if (const uint32_t va = AllocPhysMem(n * 4096, PAGE_READWRITE, 0, 0, &pa)) {
                    FreePhysMem(va);
                    pages = n;
                }
            }
            ASSERT_GT(pages, 2u);
            t.writeFile("kernel.bin", "");
            std::filesystem::resize_file(t.root() / "kernel.bin", uint64_t(pages - 2) * 4096);
            noInitrd(t);
        },
        [](Refusal& t) {
            const uint32_t kernel = uint32_t(std::filesystem::file_size(t.root() / "kernel.bin"));
            const BootLayout l = bootLayout(kernel, 0);
            return withLayout({"kernel size: " + std::to_string(kernel) + " (" + std::to_string(kernel) +
                                   ") initrd size: 0 (0)",
                               "total size: " + std::to_string(kernel) + "  kbsize: " +
                                   std::to_string(l.bundleSize) + " ",
                               "Destination physical kernel address: a0008000"},
                              {t.bundleLine(), "FATAL: Not enough memory " +
                                                   std::to_string(l.preloaderSize + 4095) +
                                                   " for preloader!"});
        }},
    RefusalCase{"InitrdCopyThatWouldOverwriteBundlePagesNotYetRead",
        [](Refusal& t) {
            // A small kernel and an initrd of 3 MB: the bundle starts below the
            // initrd's place and reaches into it.
            t.writeFile("kernel.bin", pattern(4096, 10));
            t.writeFile("initrd.bin", std::string(3 << 20, 'i'));
        },
        [](Refusal& t) {
            const uint32_t bundle = t.printed("kernel bundle physical/virtual address: ");
            const uint32_t first = bundle + ((0xA0408000 - bundle) & ~0xFFFu);
            return withLayout({"kernel size: 4096 (4096) initrd size: 3145728 (3145728)",
                               "total size: 3149824  kbsize: 3153920 ",
                               "Destination physical kernel address: a0008000"},
                              {t.bundleLine(), t.preloaderLine(),
                               "[Error] Cannot boot: the copy into place would overwrite bundle page " +
                                   hex(first) + " before reading it"});
        }},
    RefusalCase{"PreloaderInTheKernelsPlace",
        [](Refusal& t) {
            // A hole low in RAM that only the small preloader block fits into,
            // inside the place of a 3 MB kernel.
            ULONG pa = 0;
            const uint32_t hole = AllocPhysMem(2 * 4096, PAGE_READWRITE, 0, 0, &pa);
            const uint32_t rest = AllocPhysMem(4 * 4096, PAGE_READWRITE, 0, 0, &pa);
            ASSERT_TRUE(hole && rest);
            FreePhysMem(hole);
            t.blocks.push_back(rest);
            t.writeFile("kernel.bin", std::string(3 << 20, 'k'));
            noInitrd(t);
        },
        [](Refusal& t) {
            const uint32_t preloader = t.printed("Preloader physical/virtual address: ");
            EXPECT_LT(preloader, R + 0x8000 + (3u << 20));
            return withLayout({"kernel size: 3145728 (3145728) initrd size: 0 (0)",
                               "total size: 3145728  kbsize: 3149824 ",
                               "Destination physical kernel address: a0008000"},
                              {t.bundleLine(), t.preloaderLine(),
                               "[Error] Cannot boot: the copy into place would overwrite the "
                               "preloader at " + hex(preloader)});
        }},
    RefusalCase{"Asic3ThatCannotBeMapped",
        [](Refusal& t) {
            // A machine whose boot clears the ASIC3 boot bit, its chip placed
            // where nothing answers, and no frame buffer to draw on.
            testsupport::ProfileFile profile("generic-pxa270", [](nlohmann::json& p) {
                p["screen"].erase("framebuffer");
            });
            t.start(profile.path());
            intVar("MTYPE") = kMachineUniversal;
            intVar("ASIC3GPIOBASE") = 0x5C000000;
            t.writeFile("kernel.bin", pattern(4096, 12));
            noInitrd(t);
        },
        [](Refusal& t) {
            return Lines{"boot MTYPE=855", "kernel size: 4096 (4096) initrd size: 0 (0)",
                         "total size: 4096  kbsize: 8192 ",
                         "Destination physical kernel address: a0008000", t.bundleLine(),
                         t.preloaderLine(),
                         "VRAM virtual: 0x00000000 (0x" + hex(physMap(0xFFFFFFFF)) +
                             ") phy: 0xffffffff  w=0 h=0 b=0",
                         "Goodbye wince ...",
                         "[Error] Cannot boot: physical address 5c000000 cannot be mapped"};
        }}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(BootTest, StoppedFromTheConsoleUpToTheMaskingOfInterrupts) {
    // A stop request of the thread (the remote console's Ctrl-C) is taken at
    // every pass until interrupts are masked, and gives everything back as
    // a refusal does.
    intVar("MTYPE") = 406;
    const uint32_t icmr = word(ICMR);
    writeFile("kernel.bin", pattern(8192, 12));
    eval("VRAM"); // the frame buffer is mapped once, at its first query
    class AfterText : public StopSource {
      public:
        explicit AfterText(std::string text) : text_(std::move(text)) {}
        bool stopRequested() override {
            std::lock_guard<std::mutex> g(memtest::console().lock);
            return memtest::console().stream.find(text_) != std::string::npos;
        }

      private:
        std::string text_;
    };
    for (const char* shown :
         {"kernel bundle physical/virtual address: ", "Preloader physical/virtual address: ",
          "Goodbye wince ...", "disabling interrupts ..."}) {
        const uint32_t pages = machine().kernel().pagesInUse();
        const size_t files = openFiles();
        const uint32_t permissions = machine().kernel().permissions();
        AfterText source(shown);
        {
            const StopScope scope(source);
            EXPECT_THROW(bootLinux(), CommandStopped) << shown;
        }
        memtest::console().take();
        EXPECT_EQ(machine().kernel().pagesInUse(), pages) << shown;
        EXPECT_EQ(openFiles(), files) << shown;
        EXPECT_EQ(machine().cpu().interruptMasks(), 0u) << shown;
        EXPECT_FALSE(machine().cpu().handedToKernel()) << shown;
        EXPECT_EQ(word(ICMR), icmr) << shown;
        EXPECT_FALSE(machine().kernel().kernelMode()) << shown;
        EXPECT_EQ(machine().kernel().permissions(), permissions) << shown;
    }
}

// The console's client leaves at one of the last lines before the masking
// of interrupts (the console hook throws there): the thread goes back to its
// mode and permissions, and the blocks and files are given back.
TEST_F(BootTest, AConsoleGoneAtTheLastLinesGivesEverythingBack) {
    intVar("MTYPE") = 406;
    writeFile("kernel.bin", pattern(8192, 12));
    eval("VRAM");
    for (const char* last : {"Goodbye wince ...", "last message: ", "disabling interrupts ..."}) {
        const uint32_t pages = machine().kernel().pagesInUse();
        const size_t files = openFiles();
        const uint32_t permissions = machine().kernel().permissions();
        {
            const memtest::ConsoleGoneAt gone(last, memtest::ConsoleGoneAt::startsWith);
            EXPECT_THROW(bootLinux(), OutputGone) << last;
        }
        memtest::console().take();
        EXPECT_EQ(machine().kernel().pagesInUse(), pages) << last;
        EXPECT_EQ(openFiles(), files) << last;
        EXPECT_EQ(machine().cpu().interruptMasks(), 0u) << last;
        EXPECT_FALSE(machine().cpu().handedToKernel()) << last;
        EXPECT_FALSE(machine().kernel().kernelMode()) << last;
        EXPECT_EQ(machine().kernel().permissions(), permissions) << last;
    }
}

TEST_F(BootTest, ACommandLineOfTheLongestLengthFitsItsPage) {
    writeFile("kernel.bin", pattern(4096, 9));
    writeFile("initrd.bin", "initrd");
    intVar("MTYPE") = 406;
    bootSettings.cmdline.set(std::string(4027, 'c').c_str());
    sim::Cpu::Departure d;
    ASSERT_TRUE(boot(d));
    EXPECT_EQ(tagsAt(R + 0x100)[1].words, 1009u);
}

TEST_F(BootTest, BootLinuxIsASecondNameOfBoot2) {
    for (const char* keyword : {"BOOT2", "BOOTLINUX", "bootlinux"}) {
        const Lines lines = run(keyword);
        ASSERT_EQ(lines.size(), 1u) << keyword;
        EXPECT_EQ(lines[0], "[Error] undefined MTYPE") << keyword;
    }
}

// --- Pieces --------------------------------------------------------------------------

TEST(BootLayout, SizesAndPages) {
    const BootLayout l = bootLayout(8192, 0);
    EXPECT_EQ(l.kernelArea, 8192u);
    EXPECT_EQ(l.bundleSize, 12288u);
    EXPECT_EQ(l.pageCount, 3u);
    EXPECT_EQ(l.kernelPages, 3u);
    EXPECT_EQ(l.preloaderSize, 4096u);
    const BootLayout m = bootLayout(1, 1000000);
    EXPECT_EQ(m.kernelArea, 4096u);
    EXPECT_EQ(m.initrdArea, 1003520u);
    EXPECT_EQ(m.pageCount, 1u + 1u + 245u);
    EXPECT_EQ(m.kernelPages, 2u);
    EXPECT_EQ(bootLayout(0, 0).kernelPages, 1u);
    // 0x100 + 4 N crosses a page at N = 961.
    EXPECT_EQ(bootLayout(960 * 4096 - 4096, 0).preloaderSize, 4096u);
    EXPECT_EQ(bootLayout(961 * 4096 - 4096, 0).preloaderSize, 8192u);
}

// --- The plan, without the emulated core -----------------------------------------------

TEST(BootTags, TheListAsStructs) {
    const TagList list =
        bootTags("root=/dev/ram0 ro console=tty0", 0x04000000, R, 0xA0408000, 1000000);
    ASSERT_EQ(list.tags.size(), 5u);
    const std::vector<uint32_t> codes = {list.tags[0].code, list.tags[1].code, list.tags[2].code,
                                         list.tags[3].code, list.tags[4].code};
    EXPECT_EQ(codes, (std::vector<uint32_t>{0x54410001, 0x54410009, 0x54410002, 0x54420005, 0}));
    EXPECT_EQ(list.tags[0].words, (std::vector<uint32_t>{0, 4096, 0}));
    EXPECT_EQ(list.tags[1].text, "root=/dev/ram0 ro console=tty0");
    EXPECT_EQ(list.tags[2].words, (std::vector<uint32_t>{0x04000000, R}));
    EXPECT_EQ(list.tags[3].words, (std::vector<uint32_t>{0xA0408000, 1000000}));
    // Sizes in words as the size fields say them: the default command line
    // (30 characters) takes 10.
    const std::vector<uint32_t> sizes = {list.tags[0].sizeWords(), list.tags[1].sizeWords(),
                                         list.tags[2].sizeWords(), list.tags[3].sizeWords(),
                                         list.tags[4].sizeWords()};
    EXPECT_EQ(sizes, (std::vector<uint32_t>{5, 10, 4, 4, 0}));
    EXPECT_EQ(list.bytes(), 20u + 40u + 16u + 16u + 8u);
    // Without an initrd there is no ATAG_INITRD2.
    EXPECT_EQ(bootTags("", 0x04000000, R, 0xA0408000, 0).tags.size(), 4u);
    EXPECT_EQ(bootTags("", 0x04000000, R, 0xA0408000, 0).tags[1].sizeWords(), 3u);
}

TEST(BootTags, ListSizeForCommandLines) {
    auto bytes = [](size_t length, bool withInitrd) {
        return bootTags(std::string(length, 'c'), 0, R, 0, withInitrd ? 1 : 0).bytes();
    };
    EXPECT_EQ(bytes(30, false), 20u + 40u + 16u + 8u);
    EXPECT_EQ(bytes(4027, true), 4096u);
    EXPECT_EQ(bytes(4028, true), 4100u);
    EXPECT_EQ(bytes(4043, false), 4096u);
    EXPECT_EQ(bytes(4044, false), 4100u);
}

struct PlanCase {
    const char* what;
    BootRequest request;
    std::optional<BootRefusal> refusal;
};

class BootPlanRefusal : public testing::TestWithParam<PlanCase> {};

TEST_P(BootPlanRefusal, FromTheLayoutAlone) {
    const PlanCase& c = GetParam();
    EXPECT_EQ(planBoot(c.request).refusal, c.refusal) << c.what;
}

const std::string kCmdline = "root=/dev/ram0 ro console=tty0";
// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, BootPlanRefusal, testing::Values(
    PlanCase{"a kernel", {R, 1 << 26, kCmdline, 8192, 0}, std::nullopt},
    PlanCase{"an initrd alone", {R, 1 << 26, kCmdline, 0, 10000}, std::nullopt},
    PlanCase{"nothing to boot", {R, 1 << 26, kCmdline, 0, 0},
             BootRefusal{BootRefusal::EmptyKernel}},
    PlanCase{"a 4 MB kernel and an initrd", {R, 1 << 26, kCmdline, 0x400000, 6}, std::nullopt},
    PlanCase{"a longer kernel and an initrd", {R, 1 << 26, kCmdline, 0x400001, 6},
             BootRefusal{BootRefusal::KernelOverInitrd, 0x400001}},
    PlanCase{"a longer kernel alone", {R, 1 << 26, kCmdline, 0x400001, 0}, std::nullopt},
    PlanCase{"tags beyond their page", {R, 1 << 26, std::string(4028, 'c'), 4096, 6},
             BootRefusal{BootRefusal::TagsTooLong, 4100}},
    PlanCase{"RAM off a page", {R + 0x800, 1 << 26, kCmdline, 4096, 0},
             BootRefusal{BootRefusal::RamAddressOffPage, R + 0x800}},
    // The first reason wins.
    PlanCase{"empty and off a page", {R + 0x800, 1 << 26, kCmdline, 0, 0},
             BootRefusal{BootRefusal::EmptyKernel}}));
// clang-format on

TEST(BootPlan, AddressesAndPageList) {
    BootPlan plan = planBoot({R, 1 << 26, kCmdline, 8192, 10000});
    EXPECT_EQ(plan.kernelPhys(), 0xA0008000u);
    EXPECT_EQ(plan.initrdPhys(), 0xA0408000u);
    EXPECT_EQ(plan.tags.tags[3].words, (std::vector<uint32_t>{0xA0408000, 10000}));
    EXPECT_EQ(plan.layout.bundleRequest(), 4096u + 8192u + 12288u + 4095u);
    EXPECT_EQ(plan.layout.preloaderRequest(), 4096u + 4095u);
    EXPECT_EQ(plan.layout.initrdInBundle(), 4096u + 8192u);
    EXPECT_TRUE(plan.pageList.empty());
    plan.place(R + 0x800000, R + 0x900000);
    EXPECT_EQ(plan.pageList, (std::vector<uint32_t>{R + 0x800000, R + 0x801000, R + 0x802000,
                                                    R + 0x803000, R + 0x804000, R + 0x805000}));
    EXPECT_EQ(plan.hazard.kind, CopyHazard::None);
    EXPECT_EQ(plan.refusal, std::nullopt);
}

TEST(BootPlan, AHazardRefusesTheBoot) {
    BootPlan plan = planBoot({R, 1 << 26, kCmdline, 9 * 4096, 0});
    plan.place(R + 0x6000, R + 0x600000); // page 1 lands on page 2
    EXPECT_EQ(plan.refusal, (BootRefusal{BootRefusal::BundlePage, R + 0x8000}));
    plan = planBoot({R, 1 << 26, kCmdline, 19 * 4096, 0});
    plan.place(R + 0x800000, R + 0x9000); // the preloader where the kernel goes
    EXPECT_EQ(plan.refusal, (BootRefusal{BootRefusal::PreloaderOverwritten, R + 0x9000}));
}

struct HazardCase {
    const char* what;
    uint32_t bundle, pages, kernelPages, preloader;
    CopyHazard::Kind kind;
    uint32_t address;
};

class CopyHazards : public testing::TestWithParam<HazardCase> {};

TEST_P(CopyHazards, Found) {
    const HazardCase& c = GetParam();
    const CopyHazard h = findCopyHazard(R, c.bundle, c.pages, c.kernelPages, c.preloader);
    EXPECT_EQ(h.kind, c.kind) << c.what;
    EXPECT_EQ(h.address, c.address) << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Table, CopyHazards, testing::Values(
    // 3.4 MB kernel from R + 2 MB: every page goes down, below its source.
    HazardCase{"kernel moved down", R + 0x200000, 851, 851, R + 0x600000, CopyHazard::None, 0},
    // The bundle exactly where the kernel goes: each page onto itself.
    HazardCase{"kernel in place", R + 0x7000, 10, 10, R + 0x600000, CopyHazard::None, 0},
    // One page above: each kernel page goes one page down, onto a page
    // already read.
    HazardCase{"kernel one page up", R + 0x8000, 10, 10, R + 0x600000, CopyHazard::None, 0},
    // A bundle just below the kernel's place: page 1 lands on page 2.
    HazardCase{"kernel one page down", R + 0x6000, 10, 10, R + 0x600000,
               CopyHazard::BundlePage, R + 0x8000},
    // Initrd above its source, overlapping pages still to come.
    HazardCase{"initrd moved up", R + 0x300000, 400, 2, R + 0x100000,
               CopyHazard::BundlePage, R + 0x408000},
    // The tag page copied onto the bundle's second page.
    // The tag page copied 0x100 bytes up onto itself.
    HazardCase{"tags onto themselves", R + 0x0000, 3, 3, R + 0x600000,
               CopyHazard::BundlePage, R + 0x0000},
    // Preloader code where the kernel goes.
    HazardCase{"preloader in the kernel", R + 0x800000, 20, 20, R + 0x9000,
               CopyHazard::Preloader, R + 0x9000},
    // The page list where the tag page goes, before its entries are read.
    HazardCase{"page list under the tags", R + 0x800000, 20, 20, R + 0x0F00,
               CopyHazard::Preloader, R + 0x0F00},
    // The preloader right behind the initrd's place.
    HazardCase{"preloader after the initrd", R + 0x800000, 20, 10, R + 0x408000 + 10 * 4096,
               CopyHazard::None, 0}));
// clang-format on

// --- readWithPacing ------------------------------------------------------------------

class Pacing : public memtest::MachineTest {};

TEST_F(Pacing, TenPausesOverTheWholeLoad) {
    testsupport::SavedIntVars saved{"BOOTSPD"};
    Scratch s = scratch(64 * 1024);
    const std::string kernel = pattern(30000, 12), initrd = pattern(10000, 13);
    writeFile("k", kernel);
    writeFile("i", initrd);
    for (uint32_t speed : {0u, 5u, 20u}) {
        intVar("BOOTSPD") = speed;
        FILE* k = crt::fopen("k", "rb");
        FILE* i = crt::fopen("i", "rb");
        ASSERT_TRUE(k && i);
        uint32_t done = 0;
        const uint64_t start = machine().clock().nowNs();
        EXPECT_TRUE(readWithPacing(k, s.va, 30000, 40000, done));
        EXPECT_EQ(done, 30000u);
        EXPECT_EQ(machine().clock().nowNs() - start, 7ull * speed * 1000000) << speed;
        EXPECT_TRUE(readWithPacing(i, s.va + 30000, 10000, 40000, done));
        EXPECT_EQ(machine().clock().nowNs() - start, 10ull * speed * 1000000) << speed;
        crt::fclose(k);
        crt::fclose(i);
        std::string read(40000, '\0');
        dev::copyFromDevice(read.data(), s.va, read.size());
        EXPECT_EQ(read, kernel + initrd);
    }
}

TEST_F(Pacing, AShortFileIsAFailedRead) {
    Scratch s = scratch(8192);
    writeFile("k", "12345");
    FILE* k = crt::fopen("k", "rb");
    uint32_t done = 0;
    EXPECT_FALSE(readWithPacing(k, s.va, 6, 6, done));
    EXPECT_EQ(done, 5u);
    crt::fclose(k);
}

// --- stopDmaController -----------------------------------------------------------------

// A register block that records every write in order.
class RecordingBlock : public sim::Device {
  public:
    uint32_t read(uint32_t, unsigned) override { return 0; }
    void write(uint32_t offset, uint32_t value, unsigned size) override {
        writes.push_back({offset, value, size});
    }
    struct Write {
        uint32_t offset, value;
        unsigned size;
        bool operator==(const Write&) const = default;
    };
    std::vector<Write> writes;
};

class DmaStop : public memtest::MachineTest {};

TEST_F(DmaStop, WritesInOrder) {
    RecordingBlock block;
    constexpr uint32_t kSpare = 0x5C000000; // no block of the chip here
    machine().bus().attachDevice("recorder", kSpare, 0x10000, block);
    const uint32_t regs = physMap(kSpare);
    ASSERT_NE(regs, 0u);
    stopDmaController(regs);

    std::vector<RecordingBlock::Write> expected = {{0xF0, 0, 4}, {0xA0, 0, 4}};
    for (uint32_t c = 0; c < 32; c++) {
        expected.push_back({0x200 + 16 * c, 1, 4});
        expected.push_back({0x20C + 16 * c, 0, 4});
    }
    expected.push_back({0xA4, 0, 4});
    for (uint32_t c = 0; c < 32; c++)
        expected.push_back({4 * c, 0x40000007, 4});
    for (uint32_t i = 0; i < 64; i++)
        expected.push_back({0x100 + 4 * i, 0, 4});
    for (uint32_t i = 0; i < 7; i++)
        expected.push_back({0x1100 + 4 * i, 0, 4});
    expected.push_back({0x1128, 0, 4});
    EXPECT_EQ(block.writes, expected);

    block.writes.clear();
    stopUsbDevice(regs);
    EXPECT_EQ(block.writes, (std::vector<RecordingBlock::Write>{{0, 0, 4}}));
}

// --- The RAM page map ------------------------------------------------------------------

TEST_F(Pacing, PageMapPixelsStayInsideTheFrameBuffer) {
    Scratch s = scratch(0x20000);
    dev::copyToDevice(s.va, std::string(0x20000, '\x55').data(), 0x20000);
    const uint32_t bytes = 0x10000 + 2 * 16; // a map of 16 pages
    ramPageMapPixel(s.va, bytes, 0xA0000000, 0x07E0);
    ramPageMapPixel(s.va, bytes, 0xA000F000, 0xF800); // the last pixel inside
    ramPageMapPixel(s.va, bytes, 0xA0010000, 0x001F); // just beyond the end
    ramPageMapPixel(s.va, bytes, 0x9FFFF000, 0x001F); // below RAM: wraps far beyond
    ramPageMapPixel(s.va, bytes, 0xFFFFF000, 0x001F); // the top of the address space
    EXPECT_EQ(dev::read16(s.va + 0x10000), 0x07E0);
    EXPECT_EQ(dev::read16(s.va + 0x10000 + 30), 0xF800);
    EXPECT_EQ(dev::read16(s.va + 0x10000 + 32), 0x5555);
    EXPECT_EQ(dev::read16(s.va + 0x10000 - 2), 0x5555);
    // A frame buffer smaller than the map's offset gets no pixel at all.
    ramPageMapPixel(s.va, 0x8000, 0xA0000000, 0x001F);
    EXPECT_EQ(dev::read16(s.va + 0x10000), 0x07E0);
}

} // namespace
