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

#include "board/machine_identity.h"
#include "board/machines.h"
#include "memory/physmap.h"
#include "output/output.h"
#include "platform/cpu.h"
#include "script/script.h"
#include "script/vars.h"
#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/devices.h"
#include "sim/profile.h"
#include "tests/memory/machine_fixture.h"

namespace dumptest {

using memtest::Lines;

// The memory tests' handheld (hw6515 unless a test starts another), and the
// settings the dumpers of the companion chip and the machine type use put
// back after each test.
class DumperTest : public memtest::MachineTest {
  protected:
    void SetUp() override {
        savedType_ = machineIdentity.detectedMachineType;
        MachineTest::SetUp();
    }
    void TearDown() override {
        MachineTest::TearDown();
        machineIdentity.detectedMachineType = savedType_;
    }

    // A built-in profile with patch merged into it, written to a file.
    std::string patchedProfile(const std::string& base, const nlohmann::json& patch) {
        nlohmann::json p = sim::loadProfile(base);
        p.merge_patch(patch);
        const std::filesystem::path file =
            root() / ("profile-" + std::to_string(files_++) + ".json");
        std::ofstream(file) << p.dump(2);
        return file.string();
    }

    sim::Bus& bus() { return machine().bus(); }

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
    testsupport::SavedIntVars savedVars_{"ASIC3GPIOBASE", "ASIC3BUSSHIFT"};
    uint32_t savedType_ = 0;
    int files_ = 0;
};

// Lines [from, from + count) of a dump.
inline Lines slice(const Lines& all, size_t from, size_t count) {
    if (from >= all.size()) return {};
    return Lines(all.begin() + long(from), all.begin() + long(std::min(all.size(), from + count)));
}

} // namespace dumptest
