// Start-up and the main dialog, run on the handheld's window system: the
// front-end's button presses are queued before WinMain runs, and the dialog's
// message loop carries them out in order.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "memory/cpuid.h"
#include "output/output.h"
#include "output/program.h"
#include "resources/resource.h"
#include "script/vars.h"
#include "sim/os/windows.h"
#include "tests/boot/test_machine.h"
#include "tests/console/test_client.h"
#include "tests/support/handheld_fixture.h"

namespace {

// Keeps the low byte of each character, which is enough for the plain ASCII texts compared here;
// any other character would come out wrong.
std::string ascii(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

// Collects what the handheld shows in three lists, each in order of arrival. A message box is kept
// as "caption: text", so a test can tell an error from information by the start of the entry.
class Screen : public sim::ScreenObserver {
  public:
    void captionChanged(const std::u16string& caption) override {
        captions.push_back(ascii(caption));
    }
    void logLine(const std::u16string& line) override { log.push_back(ascii(line)); }
    void messageBox(const std::u16string& caption, const std::u16string& text) override {
        boxes.push_back(ascii(caption) + ": " + ascii(text));
    }
    std::vector<std::string> captions, log, boxes;
};

// Each test writes its scripts into a temporary root folder, boots a handheld on it, queues button
// presses and then calls WinMain, which works through them. The handheld must exist before
// anything is queued, because the queue belongs to its window system.
class StartUp : public testing::Test {
  protected:
    // The observer is taken off before the handheld goes, so nothing is reported to the screen
    // while it shuts down. The program directory and the detected machine type are globals that
    // outlive the handheld and would otherwise carry over into the next test.
    void TearDown() override {
        if (machine_) machine_->windows().setObserver(nullptr);
        machine_.reset();
        programDir[0] = u'\0';
        machineIdentity.detectedMachineType = 0;
    }
    void writeFile(const char* name, const std::string& content) { root_.write(name, content); }
    // The profile is either a known name or the path of a profile file. Scripts have to be in the
    // root folder before WinMain runs, not before this call.
    void boot(const std::string& profile = "hw6515", uint16_t port = 9999) {
        sim::Options o = testsupport::fastOptions({.code = true, .resources = true});
        o.profile = profile;
        o.root = root_.path();
        o.consolePort = port;
        machine_ = std::make_unique<sim::Handheld>(o);
        machine_->windows().setObserver(&screen_);
    }
    sim::WindowSystem& windows() { return machine_->windows(); }

    // Declared first and so destroyed last, after the handheld and its folder are gone. These are
    // the variables that start-up's detection and machine defaults may set.
    testsupport::SavedIntVars saved_{"MTYPE",         "RAMSIZE",       "ASIC3GPIOBASE",
                                     "ASIC3SDIOBASE", "ASIC3BUSSHIFT", "FORCEMTYPE"};
    // Stands before the handheld so that the folder is removed only after the handheld that uses
    // it as its root.
    testsupport::TempDir root_{"root"};
    std::unique_ptr<sim::Handheld> machine_;
    Screen screen_;
};

TEST_F(StartUp, DialogShowsCaptionCpuFamilyAndStartupScript) {
    writeFile("startupN.txt", "PRINT \"startup ran %d\" 7\n");
    boot();
    // Queued ahead of the call: WinMain returns only when the dialog ends, so without this the
    // test would hang.
    windows().closeDialog();
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(screen_.captions, (std::vector<std::string>{"Brelk Version gnu-200607101702"}));
    EXPECT_EQ(screen_.log,
              (std::vector<std::string>{"Detected CPU family: PXA2xx", "startup ran 7"}));
    EXPECT_TRUE(screen_.boxes.empty());
    ASSERT_NE(currentCpuFamily, nullptr);
    EXPECT_EQ(std::u16string(currentCpuFamily->name), u"PXA2xx");
}

// A start-up script is optional, so its absence gives no log line, no box and result 0, unlike a
// missing script started with the Run button.
TEST_F(StartUp, MissingStartupScriptIsSilentlySkipped) {
    boot();
    windows().closeDialog();
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(screen_.log, (std::vector<std::string>{"Detected CPU family: PXA2xx"}));
    EXPECT_TRUE(screen_.boxes.empty());
}

// 0x04000000 bytes are 64 MB. The single backslash is the root folder, as the program directory
// keeps its trailing separator.
TEST_F(StartUp, DetectionAndProgramDirectoryBeforeTheDialog) {
    boot();
    windows().closeDialog();
    WinMain(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(machineIdentity.detectedMachineType, 1003u);
    EXPECT_EQ(intVar("RAMSIZE"), 0x04000000u);
    EXPECT_EQ(intVar("ASIC3GPIOBASE"), 0x10000000u);
    EXPECT_EQ(intVar("ASIC3SDIOBASE"), 0x0C000000u);
    EXPECT_EQ(intVar("ASIC3BUSSHIFT"), 1u);
    EXPECT_EQ(std::u16string(programDir), u"\\");
}

TEST_F(StartUp, MachineDefaultsAreInPlaceForTheStartupScript) {
    // A 959 with 32 MB reported: its RAMSIZE default is 64 MB all the same.
    testmachine::ProfileFile profile("hw6515", [](nlohmann::json& p) {
        p["oemInfo"] = "PA10B1";
        p["memory"]["totalPhys"] = "0x01E00000";
        p["memory"]["storeSize"] = "0x00100000";
    });
    // Printing the variable from the script shows its value at the time the script ran; the check
    // after WinMain alone could not tell whether the default came too late.
    writeFile("startupN.txt", "PRINT \"RAMSIZE=0x%08x\" RAMSIZE\n");
    boot(profile.path());
    windows().closeDialog();
    WinMain(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(machineIdentity.detectedMachineType, 959u);
    EXPECT_EQ(intVar("RAMSIZE"), 0x04000000u);
    EXPECT_EQ(screen_.log,
              (std::vector<std::string>{"Detected CPU family: PXA2xx", "RAMSIZE=0x04000000"}));
}

// Two presses give two runs, so a finished script leaves the dialog open and ready for the next
// one.
TEST_F(StartUp, RunWithTheDefaultFieldRunsDefaultTxt) {
    writeFile("default.txt", "PRINT \"default ran\"\n");
    boot();
    windows().pressButton(IDC_RUN);
    windows().pressButton(IDC_RUN);
    windows().closeDialog();
    WinMain(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(screen_.log, (std::vector<std::string>{"Detected CPU family: PXA2xx", "default ran",
                                                     "default ran"}));
}

TEST_F(StartUp, RunTakesTheFieldsText) {
    writeFile("other.txt", "PRINT \"other ran\"\n");
    boot();
    // Set before WinMain has created the dialog, yet it must win over the default name the dialog
    // fills in.
    windows().setControlText(IDC_SCRIPT_NAME, u"other.txt");
    windows().pressButton(IDC_RUN);
    windows().closeDialog();
    WinMain(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(screen_.log, (std::vector<std::string>{"Detected CPU family: PXA2xx", "other ran"}));
}

TEST_F(StartUp, RunOfAMissingScriptIsAnError) {
    boot();
    windows().setControlText(IDC_SCRIPT_NAME, u"missing.txt");
    windows().pressButton(IDC_RUN);
    windows().closeDialog();
    WinMain(nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(screen_.boxes.size(), 1u);
    // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
    EXPECT_EQ(screen_.boxes[0].rfind("Error: ", 0), 0u) << screen_.boxes[0];
    EXPECT_NE(screen_.boxes[0].find("missing.txt"), std::string::npos) << screen_.boxes[0];
}

// WinMain's result, the process's exit code, says whether an error was
// reported while it ran: a line's error, a script that cannot be opened;
// information is no error.
TEST_F(StartUp, ResultSaysWhetherAnErrorWasReported) {
    // The cases differ in one thing each: "08" is not a valid number and so is a line's error,
    // while MESSAGE also opens a box but only informs, and leaves the result at 0.
    const struct {
        const char* startup; // null: no start-up script
        const char16_t* run; // null: Run is not pressed
        int result;
    } cases[] = {
        {nullptr, nullptr, 0},
        {"PRINT \"fine\"\n", nullptr, 0},
        {"MESSAGE \"information only\"\n", nullptr, 0},
        {"PRINT \"%d\" 08\n", nullptr, 1},
        {nullptr, u"missing.txt", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startup ? c.startup : "(no start-up script)");
        // Each case boots a handheld of its own, so the last one is detached and destroyed first,
        // as at the end of a test.
        if (machine_) machine_->windows().setObserver(nullptr);
        machine_.reset();
        // The folder is shared by all cases. Without the removal the last case would run the
        // faulty script of the one before and return 1 for the wrong reason. Removing a file that
        // is not there is no error.
        std::filesystem::remove(root_.path() / "startupN.txt");
        if (c.startup) writeFile("startupN.txt", c.startup);
        boot();
        if (c.run) {
            windows().setControlText(IDC_SCRIPT_NAME, c.run);
            windows().pressButton(IDC_RUN);
        }
        windows().closeDialog();
        EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), c.result);
    }
}

// The Run press is queued behind Enter and must never be carried out, which the script's missing
// output proves.
TEST_F(StartUp, EnterEndsTheDialogAndThePrograms) {
    writeFile("default.txt", "PRINT \"never\"\n");
    boot();
    windows().pressButton(IDOK); // the Enter key
    windows().pressButton(IDC_RUN);
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(screen_.log, (std::vector<std::string>{"Detected CPU family: PXA2xx"}));
    EXPECT_EQ(mainDialog, nullptr);
}

TEST_F(StartUp, OpenDialogHoldsTheDefaultScriptName) {
    boot();
    // WinMain blocks until the dialog closes, so it gets its own thread while the test looks at
    // the open dialog.
    std::thread program([] { WinMain(nullptr, nullptr, nullptr, 0); });
    // The field is filled while the dialog initialises.
    char16_t field[100] = {};
    // Ends the wait after 20 seconds, so a dialog that never opens fails the comparison below and
    // does not spin forever.
    auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (field[0] == u'\0' && std::chrono::steady_clock::now() < guard) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (windows().mainDialogOpen())
            GetWindowTextW(windows().mainDialogItem(IDC_SCRIPT_NAME), field, 100);
    }
    // EXPECT and not ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which terminates the process.
    EXPECT_EQ(std::u16string(field), u"default.txt");
    // Has to come before the join, which would otherwise wait for a WinMain that never returns.
    windows().closeDialog();
    program.join();
}

TEST_F(StartUp, ListenServesTheConfiguredPort) {
    uint16_t port = contest::freePort();
    boot("hw6515", port);
    windows().pressButton(IDC_LISTEN);
    std::thread program([] { WinMain(nullptr, nullptr, nullptr, 0); });
    contest::TelnetClient client;
    bool connected = false;
    // The port opens only once the queued press has been handled on the other thread, so
    // connecting is retried, with up to 2000 pauses of 5 ms, about ten seconds.
    for (int i = 0; i < 2000 && !connected; i++) {
        connected = client.connect(port);
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(connected);
    std::string banner;
    if (connected) {
        // The text is read before QUIT is sent, so the session is known to have started.
        EXPECT_TRUE(client.readUntil("CPU is ", banner)) << banner;
        // Let the console thread end its session while the handheld lives.
        client.send("QUIT\r\n");
        client.readUntilClosed(banner);
    }
    client.close();
    windows().closeDialog();
    program.join();
}

} // namespace
