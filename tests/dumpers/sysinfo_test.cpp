// The system information dumpers (WINCE, DEVICES, MEMORY, PS, MODULES,
// POWER), KILL and the audio output test, on the simulated handheld's
// processes, memory division, wave devices and battery driver.
#include <gtest/gtest.h>

#include <string>

#include "dumpers/sysinfo.h"
#include "sim/hw/clock.h"
#include "sim/os/audio.h"
#include "sim/os/processes.h"
#include "tests/support/services_fixture.h"

namespace servicestest {
namespace {

using SysInfo = ServicesTest;

// The lines of a dump written to a file (LF line ends, one at the end).
Lines fileLines(const std::string& text) {
    Lines out;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        out.push_back(text.substr(from, nl - from));
    EXPECT_EQ(from, text.size()) << "the last line has no line end";
    return out;
}

// What the console shows of a WINCE dump whose file form is given. The
// lines sent to the console in addition to the printer follow their printer
// line (those with a line end of their own leave an empty line), the rule
// comes before the frame buffer lines. With a file, only those lines.
Lines consoleForm(const Lines& file, bool toFile = false) {
    Lines out;
    for (const std::string& line : file) {
        if (line.rfind("FB1:", 0) == 0) out.push_back("-----------------");
        if (!toFile) out.push_back(line);
        const bool twice = (line.rfind("OEMINFO: ", 0) == 0 && line.rfind("OEMINFO: ncha=", 0)) ||
                           line.rfind("PLATFORMTYPE: ", 0) == 0 || line.rfind("ps: ", 0) == 0;
        if (twice) {
            out.push_back(line);
            out.push_back("");
        }
        if (line.rfind("FB", 0) == 0) out.push_back(line);
    }
    return out;
}

const Lines hw6515Wince = {
    "Wince information",
    "curr_perm: 00000020, memdiv: rdisk= 3584 ram= 12141 pagesize= 4096",
    "memdiv1:  rdisk= 3584 of 3584 ram= 12141 of 12141",
    "memdiv2: 3 rdisk= 3584 of 3584 ram= 12141 of 12141",
    "OEMINFO: ncha=15",
    "OEMINFO: hp iPAQ hw6515",
    "PLATFORMTYPE: PocketPC",
    "machine_id:1003",
    "audio_innum=1, audio_outnum=1",
    "ps: pid=efd3002 ppid=0 pmem=2000000 hand=efd3002 procname=NK.EXE",
    "ps: pid=efc0aae ppid=0 pmem=4000000 hand=efc0aae procname=filesys.exe",
    "ps: pid=8ef2a70e ppid=0 pmem=6000000 hand=8ef2a70e procname=device.exe",
    "ps: pid=cedccb3a ppid=0 pmem=8000000 hand=cedccb3a procname=gwes.exe",
    "ps: pid=2ec6d326 ppid=0 pmem=a000000 hand=2ec6d326 procname=shell32.exe",
    "ps: pid=8e8e1e32 ppid=2ec6d326 pmem=c000000 hand=8e8e1e32 procname=brelk.exe",
    "ps: pid=4e9b2e22 ppid=0 pmem=e000000 hand=4e9b2e22 procname=connmgr.exe",
    "FB1: form=1 bpp=16 fbaddr=0C410000/A3C00000 x=240/2 y=240/480",
    "FB0: form=160 bpp=16 fbaddr=0C410000/A3C00000 x=240/480 y=240/480",
};

struct WinceCase {
    const char* profile;
    Lines file;
};

const WinceCase winceCases[] = {
    {"hw6515", hw6515Wince},
    {"universal",
     {
         "Wince information",
         "curr_perm: 00000080, memdiv: rdisk= 1024 ram= 14848 pagesize= 4096",
         "memdiv1:  rdisk= 1024 of 1024 ram= 14848 of 14848",
         "memdiv2: 3 rdisk= 1024 of 1024 ram= 14848 of 14848",
         "OEMINFO: ncha=5",
         "OEMINFO: PU10",
         "PLATFORMTYPE: PocketPC",
         "machine_id:855",
         "audio_innum=1, audio_outnum=1",
         "ps: pid=e5b8002 ppid=0 pmem=2000000 hand=e5b8002 procname=NK.EXE",
         "ps: pid=e55e2a6 ppid=0 pmem=4000000 hand=e55e2a6 procname=filesys.exe",
         "ps: pid=6e4ca0a2 ppid=0 pmem=6000000 hand=6e4ca0a2 procname=device.exe",
         "ps: pid=8e3b9c6a ppid=0 pmem=8000000 hand=8e3b9c6a procname=gwes.exe",
         "ps: pid=ae2e1e2e ppid=0 pmem=a000000 hand=ae2e1e2e procname=services.exe",
         "ps: pid=ce1d6f0a ppid=0 pmem=c000000 hand=ce1d6f0a procname=shell32.exe",
         "ps: pid=e0b4f32 ppid=0 pmem=e000000 hand=e0b4f32 procname=connmgr.exe",
         "ps: pid=4df1c7f6 ppid=ce1d6f0a pmem=10000000 hand=4df1c7f6 procname=brelk.exe",
         "ps: pid=6de3a86e ppid=0 pmem=12000000 hand=6de3a86e procname=cprog.exe",
         "FB1: form=1 bpp=16 fbaddr=10410000/A3A00000 x=640/2 y=480/1280",
         "FB0: form=160 bpp=16 fbaddr=10410000/A3A00000 x=640/1280 y=480/1280",
     }},
    {"blueangel",
     {
         "Wince information",
         "curr_perm: 00000020, memdiv: rdisk= 6144 ram= 9994 pagesize= 4096",
         "memdiv1:  rdisk= 6144 of 6144 ram= 9994 of 9994",
         "memdiv2: 3 rdisk= 6144 of 6144 ram= 9994 of 9994",
         "OEMINFO: ncha=6",
         "OEMINFO: PH20B",
         "PLATFORMTYPE: PocketPC",
         "machine_id:766",
         "audio_innum=1, audio_outnum=1",
         "ps: pid=2ff9f002 ppid=0 pmem=2000000 hand=2ff9f002 procname=NK.EXE",
         "ps: pid=fe5a8e6 ppid=0 pmem=4000000 hand=fe5a8e6 procname=filesys.exe",
         "ps: pid=efd22c3a ppid=0 pmem=6000000 hand=efd22c3a procname=device.exe",
         "ps: pid=8fc0c4fe ppid=0 pmem=8000000 hand=8fc0c4fe procname=gwes.exe",
         "ps: pid=6fb2d25e ppid=0 pmem=a000000 hand=6fb2d25e procname=shell32.exe",
         "ps: pid=f8a3e7a ppid=6fb2d25e pmem=c000000 hand=f8a3e7a procname=brelk.exe",
         "ps: pid=af8f5136 ppid=0 pmem=e000000 hand=af8f5136 procname=connmgr.exe",
         "ps: pid=4f6e3e12 ppid=0 pmem=10000000 hand=4f6e3e12 procname=rilgsm.exe",
         "FB1: form=1 bpp=16 fbaddr=0C410000/A3C00000 x=240/2 y=320/480",
         "FB0: form=160 bpp=16 fbaddr=0C410000/A3C00000 x=240/480 y=320/480",
     }},
    {"generic-pxa270",
     {
         "Wince information",
         "curr_perm: 00000040, memdiv: rdisk= 2048 ram= 13568 pagesize= 4096",
         "memdiv1:  rdisk= 2048 of 2048 ram= 13568 of 13568",
         "memdiv2: 3 rdisk= 2048 of 2048 ram= 13568 of 13568",
         "OEMINFO: ncha=21",
         "OEMINFO: Generic PXA270 Board",
         "PLATFORMTYPE: PocketPC",
         "machine_id:0",
         "audio_innum=0, audio_outnum=0",
         "ps: pid=ffde002 ppid=0 pmem=2000000 hand=ffde002 procname=NK.EXE",
         "ps: pid=fec6a2a ppid=0 pmem=4000000 hand=fec6a2a procname=filesys.exe",
         "ps: pid=6fe7c1e6 ppid=0 pmem=6000000 hand=6fe7c1e6 procname=device.exe",
         "ps: pid=cfd6b0ba ppid=0 pmem=8000000 hand=cfd6b0ba procname=gwes.exe",
         "ps: pid=4fc7acbe ppid=0 pmem=a000000 hand=4fc7acbe procname=services.exe",
         "ps: pid=efba5e12 ppid=0 pmem=c000000 hand=efba5e12 procname=shell32.exe",
         "ps: pid=2fa1dc4a ppid=efba5e12 pmem=e000000 hand=2fa1dc4a procname=brelk.exe",
         "FB1: form=1 bpp=16 fbaddr=0E410000/A3C00000 x=320/2 y=240/640",
         "FB0: form=160 bpp=16 fbaddr=0E410000/A3C00000 x=320/640 y=240/640",
     }},
};

// Each profile: the file form, the console form with its doubled lines, and
// the three rows that share the routine print the same.
TEST_F(SysInfo, WinceOnEveryProfile) {
    for (const WinceCase& c : winceCases) {
        SCOPED_TRACE(c.profile);
        start(c.profile);
        EXPECT_EQ(run("DUMP WINCE \"w.txt\""), consoleForm(c.file, true));
        EXPECT_EQ(fileLines(readFile("w.txt")), c.file);
        const Lines console = consoleForm(c.file);
        EXPECT_EQ(run("DUMP WINCE"), console);
        EXPECT_EQ(run("DUMP DEVICES"), console);
        EXPECT_EQ(run("DUMP MEMORY"), console);
    }
}

TEST_F(SysInfo, WinceConsoleFormSpelledOut) {
    const Lines out = run("DUMP WINCE");
    ASSERT_EQ(out.size(), 39u);
    EXPECT_EQ(Lines(out.begin() + 4, out.begin() + 12),
              (Lines{"OEMINFO: ncha=15", "OEMINFO: hp iPAQ hw6515", "OEMINFO: hp iPAQ hw6515", "",
                     "PLATFORMTYPE: PocketPC", "PLATFORMTYPE: PocketPC", "", "machine_id:1003"}));
    EXPECT_EQ(
        Lines(out.end() - 5, out.end()),
        (Lines{"-----------------", "FB1: form=1 bpp=16 fbaddr=0C410000/A3C00000 x=240/2 y=240/480",
               "FB1: form=1 bpp=16 fbaddr=0C410000/A3C00000 x=240/2 y=240/480",
               "FB0: form=160 bpp=16 fbaddr=0C410000/A3C00000 x=240/480 y=240/480",
               "FB0: form=160 bpp=16 fbaddr=0C410000/A3C00000 x=240/480 y=240/480"}));
}

// A store that uses little of itself can give up pages: the request for 128
// store pages succeeds, and the figures after it are read afresh.
TEST_F(SysInfo, MemoryDivisionChangedByTheRequest) {
    start(patched("hw6515", {{"memory", {{"storeFree", "0x00DA0000"}}}}));
    const Lines file = [&] {
        run("DUMP WINCE \"w.txt\"");
        return fileLines(readFile("w.txt"));
    }();
    ASSERT_GE(file.size(), 4u);
    // 3584 - 128 = 3456 pages move to program memory.
    EXPECT_EQ(file[1], "curr_perm: 00000020, memdiv: rdisk= 3584 ram= 12141 pagesize= 4096");
    EXPECT_EQ(file[2], "memdiv1:  rdisk= 3584 of 3584 ram= 12141 of 12141");
    EXPECT_EQ(file[3], "memdiv2: 0 rdisk= 128 of 128 ram= 15597 of 15597");
    MEMORYSTATUS status{};
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwTotalPhys, 0x02F6D000u + 3456u * 4096u);
    STORE_INFORMATION store{};
    ASSERT_TRUE(GetStoreInformation(&store));
    EXPECT_EQ(store.dwStoreSize, 128u * 4096u);
    EXPECT_EQ(store.dwFreeSize, 128u * 4096u - (0x00E00000u - 0x00DA0000u));
    // Asked again: nothing more to change.
    run("DUMP WINCE \"w.txt\"");
    EXPECT_EQ(fileLines(readFile("w.txt"))[3], "memdiv2: 0 rdisk= 128 of 128 ram= 15597 of 15597");
}

TEST_F(SysInfo, OemStringCountIncludesTheTerminator) {
    start(patched("hw6515", {{"oemInfo", "ABCDEFGHIJKLM"}}));
    run("DUMP WINCE \"w.txt\"");
    const Lines file = fileLines(readFile("w.txt"));
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(file[4], "OEMINFO: ncha=14");
    EXPECT_EQ(file[5], "OEMINFO: ABCDEFGHIJKLM");
    EXPECT_EQ(file[7], "machine_id:0");
}

// Without the tool-help library: the console line, no frame buffer lines;
// PS and MODULES print nothing; kernel mode and permissions are restored.
TEST_F(SysInfo, SnapshotThatCannotBeTaken) {
    start(patched("hw6515", {{"toolhelp", false}}));
    const Lines out = run("DUMP WINCE");
    ASSERT_EQ(out.size(), 15u);
    EXPECT_EQ(out[12], "audio_innum=1, audio_outnum=1");
    EXPECT_EQ(out[13], "32snapshot failed");
    EXPECT_EQ(out[14], "");
    EXPECT_EQ(run("DUMP PS"), Lines{});
    EXPECT_EQ(run("DUMP MODULES"), Lines{});
    EXPECT_FALSE(SetKMode(FALSE));
    EXPECT_EQ(GetCurrentPermissions(), kernel().defaultPermissions());
}

TEST_F(SysInfo, ProcessListThenKillThenAgain) {
    const Lines before(hw6515Wince.begin() + 9, hw6515Wince.begin() + 16);
    EXPECT_EQ(run("DUMP PS"), before);
    EXPECT_EQ(run("KILL 0x4E9B2E22"), Lines{"kill: hand=4e9b2e22"});
    EXPECT_EQ(run("DUMP PS"), Lines(before.begin(), before.end() - 1));
    // Gone: a second KILL finds nothing to end.
    EXPECT_EQ(run("KILL 0x4E9B2E22"), Lines{"kill: hand=4e9b2e22"});
    EXPECT_EQ(machine().processes().processes().size(), 6u);
    EXPECT_EQ(machine().processes().openHandles(), 0u);
    EXPECT_FALSE(SetKMode(FALSE));
    EXPECT_EQ(GetCurrentPermissions(), kernel().defaultPermissions());
}

// KILL 0 ends nothing; the program's own process and the profile's
// essential system processes are not ended.
TEST_F(SysInfo, KillThatEndsNothing) {
    const size_t all = machine().processes().processes().size();
    const struct {
        const char* line;
        Lines out;
    } cases[] = {
        {"KILL 0", {"kill: hand=0"}},
        {"KILL 0x8E8E1E32", {"kill: hand=8e8e1e32", "kill: not ending the program's own process"}},
        {"KILL 0x0EFD3002", {"kill: hand=efd3002"}},  // NK.EXE
        {"KILL 0xCEDCCB3A", {"kill: hand=cedccb3a"}}, // gwes.exe
        {"KILL 0x12345678", {"kill: hand=12345678"}},
        {"KILL", {"[Error] line 7: Expected <pid>"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.line), c.out) << c.line;
        EXPECT_EQ(machine().processes().processes().size(), all) << c.line;
    }
}

TEST_F(SysInfo, Modules) {
    EXPECT_EQ(run("DUMP MODULES"),
              (Lines{"1076 fl=00000000 mid=8c0a0000 pid=8e8e1e32 gusg=  7 pusg=00000001 "
                     "base=03f50000 size=000a1000 hmod=8c0a0000 mod=coredll.dll "
                     "exe=\\Windows\\coredll.dll",
                     "1076 fl=00000000 mid=8c0a0060 pid=8e8e1e32 gusg=  7 pusg=00000001 "
                     "base=03e20000 size=0000d000 hmod=8c0a0060 mod=winsock.dll "
                     "exe=\\Windows\\winsock.dll",
                     "1076 fl=00000000 mid=8c0a00c0 pid=8e8e1e32 gusg=  7 pusg=00000001 "
                     "base=03d90000 size=00005000 hmod=8c0a00c0 mod=toolhelp.dll "
                     "exe=\\Windows\\toolhelp.dll"}));
    start("universal");
    const Lines out = run("DUMP MODULES");
    ASSERT_EQ(out.size(), 5u);
    for (const std::string& line : out)
        EXPECT_EQ(line.substr(0, 5), "1076 ") << line;
}

TEST_F(SysInfo, PowerLine) {
    machine().clock().sleepMs(1234);
    const uint32_t tick = GetTickCount();
    char expected[200];
    snprintf(expected, sizeof expected,
             "%5u     1    87  4012  -210  -190    27     0     0    -1    -1     0     1    "
             "100     0    -1    -1  1000     0  3000     4",
             tick);
    EXPECT_EQ(run("DUMP POWER"), (Lines{"devices:", expected}));
    // 21 numbers; the fourteenth after two spaces.
    run("DUMP POWER \"p.txt\"");
    const Lines file = fileLines(readFile("p.txt"));
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[1], expected);
    size_t numbers = 0;
    for (size_t i = 0; i < file[1].size(); i++)
        if (file[1][i] != ' ' && (i == 0 || file[1][i - 1] == ' ')) numbers++;
    EXPECT_EQ(numbers, 21u);
}

TEST_F(SysInfo, PowerDriverThatFails) {
    start(patched("hw6515", {{"power", false}}));
    EXPECT_EQ(run("DUMP POWER"), (Lines{"devices:", "[Warning] GetSystemPowerStatusEx2"}));
    EXPECT_EQ(dumpPowerStatus(dumpPrinter{conFprintf}, nullptr, nullptr), 0);
}

// The audio test's lines in the log; the device plays the buffer for eight
// seconds, and the next test gives back what the previous one held.
TEST_F(SysInfo, AudioOutputTest) {
    audioOutputTest();
    EXPECT_EQ(takeLog(), (Lines{"result waveOutOpen 0", "", "result VirtualAlloc 00400000", "",
                                "result waveOutPrepareHeader 0", "", "result waveOutWrite 0", ""}));
    sim::WaveAudio& audio = machine().audio();
    EXPECT_EQ(audio.openOutputs(), 1u);
    EXPECT_EQ(audio.queuedBuffers(), 1u);
    machine().clock().sleepMs(8000);
    audioOutputTest();
    EXPECT_EQ(audio.openOutputs(), 1u);
    EXPECT_EQ(audio.bytesPlayed(), 64000u);
    EXPECT_EQ(audio.bytesLost(), 0u);
    // Still playing when the next test comes: stopped, nothing read later.
    audioOutputTest();
    EXPECT_EQ(audio.openOutputs(), 1u);
    EXPECT_EQ(audio.queuedBuffers(), 1u);
    audioOutputRelease();
    EXPECT_EQ(audio.openOutputs(), 0u);
    EXPECT_EQ(audio.queuedBuffers(), 0u);
    EXPECT_EQ(audio.bytesLost(), 0u);
}

TEST_F(SysInfo, AudioWithoutWaveDevice) {
    start("generic-pxa270");
    const uint32_t pages = kernel().pagesInUse();
    audioOutputTest();
    EXPECT_EQ(takeLog(), (Lines{"result waveOutOpen 6", "", "result VirtualAlloc 00400000", "",
                                "result waveOutPrepareHeader 5", "", "result waveOutWrite 5", ""}));
    audioOutputRelease();
    EXPECT_EQ(kernel().pagesInUse(), pages);
}

// Many dumps, each once the previous test sound has played: the handheld's
// committed memory and open handles do not grow.
TEST_F(SysInfo, HundredDumpsLeakNothing) {
    run("DUMP WINCE");
    const uint32_t pages = kernel().pagesInUse();
    const size_t handles = kernel().openHandleCount();
    const size_t processHandles = machine().processes().openHandles();
    const size_t reservations = kernel().reservationCount();
    for (int i = 0; i < 100; i++) {
        machine().clock().sleepMs(8000);
        run("DUMP WINCE");
    }
    EXPECT_EQ(kernel().pagesInUse(), pages);
    EXPECT_EQ(kernel().openHandleCount(), handles);
    EXPECT_EQ(machine().processes().openHandles(), processHandles);
    EXPECT_EQ(machine().processes().openSnapshots(), 0u);
    EXPECT_EQ(kernel().reservationCount(), reservations);
    EXPECT_EQ(machine().audio().openOutputs(), 1u);
    EXPECT_EQ(machine().audio().bytesPlayed(), 100u * 64000u);
    EXPECT_EQ(machine().audio().bytesLost(), 0u);
}

// The console's client leaves while a process or module list is printed
// (the console hook throws at the first line of the list): the snapshot and
// the process handles are closed, the thread's access is as before.
TEST_F(SysInfo, AConsoleGoneDuringAListKeepsNothingOpen) {
    const struct {
        const char* line;
        const char* goneAt;
    } cases[] = {{"DUMP WINCE", "ps: pid="}, {"DUMP PS", "ps: pid="}, {"DUMP MODULES", " fl="}};
    for (const auto& c : cases) {
        const size_t processHandles = machine().processes().openHandles();
        const uint32_t permissions = GetCurrentPermissions();
        {
            const memtest::ConsoleGoneAt gone(c.goneAt, memtest::ConsoleGoneAt::contains);
            EXPECT_THROW(executeLine(c.line, 7), OutputGone) << c.line;
        }
        memtest::console().take();
        EXPECT_EQ(machine().processes().openSnapshots(), 0u) << c.line;
        EXPECT_EQ(machine().processes().openHandles(), processHandles) << c.line;
        EXPECT_EQ(GetCurrentPermissions(), permissions) << c.line;
        EXPECT_FALSE(kernel().kernelMode()) << c.line;
    }
}

} // namespace
} // namespace servicestest
