// Pieces the fuzz targets share: a handheld on the fast clock with a scratch
// file system, built from a profile, and a console that drops what it is
// given but stops the run when a command fails in a way the command language
// does not expect.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/cpu.h"
#include "sim/handheld.h"

namespace fuzzsupport {

// A scratch folder for the handheld's file system, removed at exit.
inline const std::filesystem::path& scratchRoot() {
    static const std::filesystem::path root = [] {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("brelk-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratchRoot(), ec);
        });
        return p;
    }();
    return root;
}

inline sim::Options handheldOptions(const std::string& profile) {
    sim::Options o;
    o.profile = profile;
    o.clock = sim::ClockMode::Fast;
    o.root = scratchRoot();
    o.programCode = &lowlevel_blob;
    return o;
}

// Console text: dropped. An alert that says a command failed with an
// exception nobody expected is a fault of the program, not of the input.
inline void checkingConsole(const char16_t* text, const char16_t* caption) {
    static const std::u16string failed = u"Command failed";
    if (!caption || !text) return;
    const std::u16string t(text);
    if (t.find(failed) != std::u16string::npos) {
        std::string narrow;
        for (char16_t c : t)
            narrow += c < 0x80 ? char(c) : '?';
        std::fprintf(stderr, "fuzz: unexpected exception in a command: %s\n", narrow.c_str());
        std::abort();
    }
}

} // namespace fuzzsupport
