// Helpers for the simulated handheld's tests: a handheld built from a
// built-in profile, optionally changed, on the fast clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/clock.h"
#include "sim/hw/cpu.h"
#include "sim/profile.h"
#include "tests/support/handheld_fixture.h"

namespace simtest {

using testsupport::fastOptions;
using testsupport::TempFile;

// Builds a handheld from a built-in profile after edit() changed it.
inline std::unique_ptr<sim::Handheld>
buildHandheld(const std::string& profile, const std::function<void(nlohmann::json&)>& edit = {},
              const std::string& scenarioFile = {}) {
    sim::Options o = fastOptions();
    o.scenarioFile = scenarioFile;
    if (!edit) {
        o.profile = profile;
        return std::make_unique<sim::Handheld>(o);
    }
    testsupport::ProfileFile file(profile, edit);
    o.profile = file.path();
    return std::make_unique<sim::Handheld>(o);
}

// Loads a routine of hand-assembled words into the program's slot; its
// address (0 when there was no room).
inline uint32_t loadWords(sim::Cpu& cpu, std::vector<uint32_t> words) {
    ArmBlob blob{reinterpret_cast<const unsigned char*>(words.data()), words.size() * 4, nullptr,
                 0};
    return cpu.loadProgramCode(blob);
}

} // namespace simtest
