// Test helpers: a handheld built in-process from a built-in profile or from a
// variant of one written to a temporary JSON file, with the program's code
// and resources, and a capture of the console output hook.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "output/output.h"
#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/profile.h"
#include "tests/support/handheld_fixture.h"

namespace testmachine {

using testsupport::ProfileFile;

inline std::unique_ptr<sim::Handheld> makeHandheld(const std::string& profile,
                                                   bool withProgram = true,
                                                   const std::filesystem::path& root = ".") {
    sim::Options o = testsupport::fastOptions({.code = withProgram, .resources = withProgram});
    o.profile = profile;
    o.root = root;
    return std::make_unique<sim::Handheld>(o);
}

struct HookCall {
    std::u16string text;
    std::optional<std::u16string> caption;
    bool operator==(const HookCall&) const = default;
};

// Installs a capturing console hook for its lifetime.
class CapturedConsole {
  public:
    CapturedConsole() {
        calls().clear();
        outputHook = &CapturedConsole::hook;
    }
    ~CapturedConsole() { outputHook = nullptr; }
    static std::vector<HookCall>& calls() {
        static std::vector<HookCall> c;
        return c;
    }
    // The texts, one per call, as plain ASCII for readable failures.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (auto& c : calls()) {
            std::string s;
            if (c.caption) s = std::string(c.caption->begin(), c.caption->end()) + ": ";
            s.append(c.text.begin(), c.text.end());
            out.push_back(s);
        }
        return out;
    }

  private:
    static void hook(const char16_t* text, const char16_t* caption) {
        calls().push_back({text, caption ? std::optional<std::u16string>(caption) : std::nullopt});
    }
};

} // namespace testmachine
