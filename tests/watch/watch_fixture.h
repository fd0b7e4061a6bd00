// A simulated handheld for the watcher tests: a profile (built-in or changed
// into a file), a scenario file from tests/watch/scenarios, the machine
// detected and its defaults applied as at start-up, the console lines kept
// in order (alerts as "[caption] text"), and the main dialog's log box.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "memory/physmap.h"
#include "output/output.h"
#include "output/program.h"
#include "platform/wince.h"
#include "script/script.h"
#include "script/vars.h"
#include "sim/handheld.h"
#include "tests/support/handheld_fixture.h"

namespace watchtest {

using Lines = std::vector<std::string>;

inline std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out += c < 0x100 ? char(c) : '?';
    return out;
}

struct Transcript {
    std::mutex lock;
    Lines lines;

    void add(std::string line) {
        std::lock_guard<std::mutex> g(lock);
        lines.push_back(std::move(line));
    }
    Lines take() {
        std::lock_guard<std::mutex> g(lock);
        Lines out;
        out.swap(lines);
        return out;
    }
};

inline Transcript& transcript() {
    static Transcript t;
    return t;
}

inline void consoleHook(const char16_t* text, const char16_t* caption) {
    std::string s = narrow(text ? std::u16string(text) : std::u16string());
    if (caption) s = std::string("[").append(narrow(caption)).append("] ").append(s);
    transcript().add(s);
}

inline INT_PTR quietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The path of a scenario file of these tests.
inline std::string scenario(const std::string& name) {
    return std::string(BRELK_SOURCE_DIR) + "/tests/watch/scenarios/" + name;
}

class WatchTest : public ::testing::Test {
  protected:
    // A handheld from a built-in profile, changed by edit when given, with
    // the scenario file (a name under tests/watch/scenarios) when given, on
    // the fast clock unless another is asked for.
    void start(const std::string& profile, const std::string& scenarioName = {},
               const std::function<void(nlohmann::json&)>& edit = {},
               sim::ClockMode clock = sim::ClockMode::Fast) {
        stop();
        sim::Options o = testsupport::fastOptions({.code = true, .resources = true});
        o.clock = clock;
        o.root = root_.path();
        if (!scenarioName.empty()) o.scenarioFile = scenario(scenarioName);
        if (edit) {
            profileFile_ = std::make_unique<testsupport::ProfileFile>(profile, edit);
            o.profile = profileFile_->path();
        } else {
            o.profile = profile;
        }
        machine_ = std::make_unique<sim::Handheld>(o);
        physMapForget();
        machineIdentity.detectedMachineType = detectMachineType();
        applyMachineDefaults(machineIdentity.detectedMachineType);
        HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(20), RT_DIALOG);
        ASSERT_NE(resource, nullptr);
        mainDialog = CreateDialogIndirectParamW(nullptr, LoadResource(nullptr, resource), nullptr,
                                                quietDialog, 0);
        ASSERT_NE(mainDialog, nullptr);
        outputHook = consoleHook;
        transcript().take();
    }

    void TearDown() override { stop(); }

    sim::Handheld& machine() { return *machine_; }

    // Runs one command line (line number 7); the console lines it printed.
    static Lines run(const std::string& line) {
        executeLine(line.c_str(), 7);
        return transcript().take();
    }

    // The lines added to the log box since the last call.
    static Lines logLines() {
        HWND box = GetDlgItem(mainDialog, IDC_LOG);
        const int length = GetWindowTextLengthW(box);
        std::u16string text(size_t(length) + 1, u'\0');
        GetWindowTextW(box, text.data(), length + 1);
        text.resize(size_t(length));
        SetWindowTextW(box, u"");
        Lines lines;
        const std::string all = narrow(text);
        for (size_t from = 0, end; (end = all.find("\r\n", from)) != std::string::npos;
             from = end + 2)
            lines.push_back(all.substr(from, end - from));
        return lines;
    }

  private:
    void stop() {
        if (!machine_) return;
        outputHook = nullptr;
        DestroyWindow(mainDialog);
        mainDialog = nullptr;
        physUnmapAll();
        transcript().take();
        machine_.reset();
        profileFile_.reset();
        machineIdentity.detectedMachineType = savedType_;
    }

    testsupport::TempDir root_{"watch"};
    testsupport::SavedIntVars savedVars_{"ASIC3GPIOBASE", "ASIC3SDIOBASE", "ASIC3BUSSHIFT",
                                         "RAMSIZE"};
    testsupport::SavedBitsets savedMasks_{"IGPIO",       "IEGPIO",      "ICKEN",      "IASIC3GPIOA",
                                          "IASIC3GPIOB", "IASIC3GPIOC", "IASIC3GPIOD"};
    uint32_t savedType_ = machineIdentity.detectedMachineType;
    std::unique_ptr<testsupport::ProfileFile> profileFile_;
    std::unique_ptr<sim::Handheld> machine_;
};

} // namespace watchtest
