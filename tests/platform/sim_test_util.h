// Helpers for the simulated handheld's tests: a handheld built from a
// built-in profile, optionally changed, on the fast clock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/bus.h"
#include "platform/sim/clock.h"
#include "platform/sim/handheld.h"
#include "platform/sim/profile.h"

namespace simtest {

// A file in the test's temporary folder, removed when the object goes.
class TempFile {
  public:
    TempFile(const std::string& name, const std::string& text)
        : path_(std::filesystem::temp_directory_path() /
                ("brelk-" + std::to_string(::getpid()) + "-" + name)) {
        std::ofstream(path_) << text;
    }
    ~TempFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Builds a handheld from a built-in profile after edit() changed it.
inline std::unique_ptr<sim::Handheld>
buildHandheld(const std::string& profile, const std::function<void(nlohmann::json&)>& edit = {},
              const std::string& scenarioFile = {}) {
    sim::Options o;
    o.clock = sim::ClockMode::Fast;
    o.scenarioFile = scenarioFile;
    if (!edit) {
        o.profile = profile;
        return std::make_unique<sim::Handheld>(o);
    }
    nlohmann::json p = sim::loadProfile(profile);
    edit(p);
    TempFile file(profile + "-edited.json", p.dump(2));
    o.profile = file.path().string();
    return std::make_unique<sim::Handheld>(o);
}

} // namespace simtest
