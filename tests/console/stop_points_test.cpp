// Each long command stops at a pass once its thread's stop source asks (as
// the remote console's connection does), and gives back what it holds: the
// memory, the system's exception handlers, the power requirement (BOOT2's
// stops are tested with the boot). A thread without a stop source sleeps and
// runs as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/stop.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "tests/memory/machine_fixture.h"

namespace {

using memtest::console;

// Asks to stop once it has been asked `after` times, or once the console
// has shown `text`.
class ScriptedStop : public StopSource {
  public:
    ScriptedStop(int after, std::string text) : after_(after), text_(std::move(text)) {}
    bool stopRequested() override {
        ++asked;
        if (!text_.empty()) {
            std::lock_guard<std::mutex> g(console().lock);
            return console().stream.find(text_) != std::string::npos;
        }
        return asked > after_;
    }
    int asked = 0;

  private:
    int after_;
    std::string text_;
};

struct StopCase {
    const char* name;
    std::string line;
    int after;               // asks answered "no" first
    std::string whenShown;   // or: stop once this was shown
    bool keepsPages = false; // WMALLOC2 keeps what it took, by design
};

const std::vector<StopCase> stopCases = {
    {"GpioWatch", "WGPIO 600", 5, ""},
    {"RegisterWatch", "WREG 0x40E00000 600", 5, ""},
    {"PowerMonitor", "POWERMON 600", 3, ""},
    {"Sleep", "SLEEP 600000", 3, ""},
    {"Trace", "WI 600", 5, ""},
    {"ConsoleDump", "PD 0xA0000000 0x100000", 10, ""},
    {"FileDump", "PDUMP 'dump.txt' 0xA0000000 0x100000", 10, ""},
    {"MemoryImage", "PWF 'image.bin' 0xA0000000 0x400000", 2, ""},
    {"Kmalloc", "KMALLOC", 3, ""},
    {"Vmalloc", "VMALLOC", 3, ""},
    {"Wmalloc", "WMALLOC", 3, ""},
    {"Wmalloc2", "WMALLOC2", 3, "", true},
    {"Backlight", "PWRBKL 600", 3, ""},
};

class StopPointTest : public memtest::MachineTest, public ::testing::WithParamInterface<StopCase> {
  protected:
    // The vector page's instructions and handler words, the interrupt mask
    // and the kernel's pages in use.
    std::vector<uint32_t> systemState() {
        std::vector<uint32_t> s;
        const uint32_t vp = machine().mmu().vectorPagePhys();
        for (uint32_t off = 0; off < 0x20; off += 4)
            s.push_back(machine().bus().read32(vp + off));
        for (uint32_t off = 0x400; off < 0x420; off += 4)
            s.push_back(machine().bus().read32(vp + off));
        s.push_back(machine().bus().read32(0x40D00004)); // ICMR
        if (!GetParam().keepsPages) s.push_back(machine().kernel().pagesInUse());
        return s;
    }
};

TEST_P(StopPointTest, StopsAtAPassAndGivesBackWhatItHolds) {
    const StopCase& c = GetParam();
    const std::vector<uint32_t> before = systemState();
    ScriptedStop source(c.after, c.whenShown);
    {
        const StopScope scope(source);
        EXPECT_THROW(executeLine(c.line.c_str(), 7), CommandStopped);
    }
    EXPECT_GT(source.asked, c.after);
    EXPECT_EQ(systemState(), before);
    // The thread's next command runs as usual.
    console().take();
    EXPECT_EQ(run("PRINT \"after\""), memtest::Lines{"after"});
}

INSTANTIATE_TEST_SUITE_P(Commands, StopPointTest, ::testing::ValuesIn(stopCases),
                         [](const auto& info) { return std::string(info.param.name); });

class StoppableSleep : public memtest::MachineTest {};

TEST_F(StoppableSleep, WithoutASourceOneSleepOfTheWholeTime) {
    const DWORD start = GetTickCount();
    EXPECT_FALSE(stopRequested());
    EXPECT_TRUE(sleepUnlessStopped(600000));
    EXPECT_EQ(GetTickCount() - start, 600000u);
    EXPECT_NO_THROW(stopIfRequested());
}

TEST_F(StoppableSleep, SlicesAddUpToTheTimeExactly) {
    ScriptedStop never(1 << 30, "");
    const StopScope scope(never);
    for (uint32_t ms : {0u, 1u, 49u, 50u, 51u, 1234u}) {
        const DWORD start = GetTickCount();
        EXPECT_TRUE(sleepUnlessStopped(ms)) << ms;
        EXPECT_EQ(GetTickCount() - start, ms);
    }
}

TEST_F(StoppableSleep, AStopCutsTheSleepShort) {
    ScriptedStop soon(4, "");
    const StopScope scope(soon);
    const DWORD start = GetTickCount();
    EXPECT_FALSE(sleepUnlessStopped(600000));
    EXPECT_LT(GetTickCount() - start, 600000u);
    EXPECT_THROW(sleepOrStop(10), CommandStopped);
}

TEST_F(StoppableSleep, ScopesNest) {
    ScriptedStop never(1 << 30, ""), always(0, "");
    const StopScope outer(never);
    {
        const StopScope inner(always);
        EXPECT_TRUE(stopRequested());
    }
    EXPECT_FALSE(stopRequested());
}

} // namespace
