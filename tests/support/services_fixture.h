// A simulated handheld for the tests of the system services the program
// calls (processes, memory, audio, device files, LEDs, power): any profile,
// built-in or patched, with the program's ARM routines and resources, the
// main dialog's controls open (so that the log box receives lines), the
// console output and the handheld's own device lines captured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "dumpers/sysinfo.h"
#include "memory/physmap.h"
#include "output/output.h"
#include "output/program.h"
#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/os/kernel.h"
#include "sim/os/windows.h"
#include "sim/profile.h"
#include "tests/memory/machine_fixture.h"
#include "tests/support/handheld_fixture.h"

namespace servicestest {

using Lines = std::vector<std::string>;

// The handheld's own device lines ("[led] LED 1 (vibrator) on").
struct Screen : sim::ScreenObserver {
    std::mutex lock;
    Lines devices;
    static std::string utf8(const std::u16string& s) {
        std::string out;
        for (char16_t c : s)
            out += c < 0x80 ? char(c) : '?';
        return out;
    }
    void deviceLine(const std::string& tag, const std::u16string& text) override {
        std::lock_guard g(lock);
        devices.push_back("[" + tag + "] " + utf8(text));
    }
};

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { start("hw6515"); }
    void TearDown() override { stop(); }

    // A fresh handheld from a profile (built-in name or file).
    void start(const std::string& profile) {
        stop();
        sim::Options o = testsupport::fastOptions({.code = true, .resources = true});
        o.root = root_.path();
        o.profile = profile;
        machine_ = std::make_unique<sim::Handheld>(o);
        machine_->windows().setObserver(&screen_);
        mainDialog = testsupport::openMainDialog();
        ASSERT_NE(mainDialog, nullptr);
        physMapForget();
        // What start-up finds from the handheld's strings.
        machineIdentity.detectedMachineType = detectMachineType();
        memtest::console().take();
        outputHook = memtest::record;
        takeLog();
        takeDeviceLines();
    }

    // A built-in profile with patch merged into it, in a file.
    std::string patched(const std::string& base, const nlohmann::json& patch) {
        nlohmann::json p = sim::loadProfile(base);
        p.merge_patch(patch);
        const std::string name = "profile-" + std::to_string(files_++) + ".json";
        root_.write(name, p.dump(2));
        return (root_.path() / name).string();
    }

    sim::Handheld& machine() { return *machine_; }
    sim::Kernel& kernel() { return machine_->kernel(); }

    // Runs one command line (line number 7); the console lines it produced.
    static Lines run(const std::string& line) {
        executeLine(line.c_str(), 7);
        return memtest::console().take();
    }
    // The lines of the log box (each ended by CR LF); the box is emptied.
    Lines takeLog() {
        HWND box = GetDlgItem(mainDialog, IDC_LOG);
        char16_t text[8192] = {};
        GetWindowTextW(box, text, 8192);
        SetWindowTextW(box, u"");
        Lines lines;
        const std::string all = Screen::utf8(text);
        for (size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(all.substr(start, end - start));
        return lines;
    }
    Lines takeDeviceLines() {
        std::lock_guard g(screen_.lock);
        Lines out;
        out.swap(screen_.devices);
        return out;
    }
    std::string readFile(const std::string& name) const { return root_.read(name); }

  private:
    void stop() {
        if (!machine_) return;
        audioOutputRelease();
        physUnmapAll();
        outputHook = nullptr;
        memtest::console().take();
        if (mainDialog) DestroyWindow(mainDialog);
        mainDialog = nullptr;
        machine_->windows().setObserver(nullptr);
        machine_.reset();
        machineIdentity.detectedMachineType = savedType_;
    }

    testsupport::TempDir root_{"services"};
    std::unique_ptr<sim::Handheld> machine_;
    Screen screen_;
    int files_ = 0;
    uint32_t savedType_ = machineIdentity.detectedMachineType;
};

} // namespace servicestest
