// A simulated handheld for the hardware dumper tests: any profile (built-in
// or patched into a file), the program's ARM routines, and the console output
// captured as lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "boot/machine.h"
#include "memory/physmap.h"
#include "platform/cpu.h"
#include "platform/sim/bus.h"
#include "platform/sim/devices.h"
#include "platform/sim/handheld.h"
#include "platform/sim/profile.h"
#include "script/script.h"
#include "script/vars.h"
#include "shell/output.h"
#include "tests/memory/machine_fixture.h"

namespace dumptest {

using memtest::Lines;

class DumperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        static int counter = 0;
        root_ = std::filesystem::temp_directory_path() /
                ("brelk-dumpers-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::filesystem::create_directories(root_);
        savedBase_ = intVar("ASIC3GPIOBASE");
        savedShift_ = intVar("ASIC3BUSSHIFT");
        savedType_ = detectedMachineType;
        start("hw6515");
    }
    void TearDown() override {
        stop();
        intVar("ASIC3GPIOBASE") = savedBase_;
        intVar("ASIC3BUSSHIFT") = savedShift_;
        detectedMachineType = savedType_;
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Replaces the handheld with a fresh one built from profile (a built-in
    // name or a file).
    void start(const std::string& profile) {
        stop();
        sim::Options o;
        o.clock = sim::ClockMode::Fast;
        o.programCode = &lowlevel_blob;
        o.root = root_;
        o.profile = profile;
        machine_ = std::make_unique<sim::Handheld>(o);
        physMapForget();
        memtest::console().take();
        outputHook = memtest::record;
    }
    // A built-in profile with patch merged into it, written to a file.
    std::string patchedProfile(const std::string& base, const nlohmann::json& patch) {
        nlohmann::json p = sim::loadProfile(base);
        p.merge_patch(patch);
        const std::filesystem::path file =
            root_ / ("profile-" + std::to_string(files_++) + ".json");
        std::ofstream(file) << p.dump(2);
        return file.string();
    }

    sim::Handheld& machine() { return *machine_; }
    sim::Bus& bus() { return machine_->bus(); }

    // Runs one command line (line number 7); the console lines it produced.
    static Lines run(const std::string& line) {
        executeLine(line.c_str(), 7);
        return memtest::console().take();
    }

    std::string readFile(const std::string& name) const {
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path root() const { return root_; }

    // The line printRegBits makes for a register.
    static std::string bits(const std::string& name, uint32_t value, const std::string& page) {
        char head[64];
        snprintf(head, sizeof head, "  %-8s : 0x%08x = ", name.c_str(), value);
        std::string s = head;
        for (int b = 31; b >= 0; b--) {
            s += (value >> b) & 1 ? '1' : '0';
            if (b == 24 || b == 16 || b == 8) s += ' ';
        }
        return s + "  (Page " + page + ")";
    }

  private:
    void stop() {
        if (!machine_) return;
        physUnmapAll();
        outputHook = nullptr;
        memtest::console().take();
        machine_.reset();
    }

    std::filesystem::path root_;
    std::unique_ptr<sim::Handheld> machine_;
    uint32_t savedBase_ = 0, savedShift_ = 0, savedType_ = 0;
    int files_ = 0;
};

// Lines [from, from + count) of a dump.
inline Lines slice(const Lines& all, size_t from, size_t count) {
    if (from >= all.size()) return {};
    return Lines(all.begin() + long(from), all.begin() + long(std::min(all.size(), from + count)));
}

} // namespace dumptest
