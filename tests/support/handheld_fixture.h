// Pieces every in-process handheld test needs: the options of a handheld on
// the fast clock (with the program's ARM code and resources when asked for),
// a scratch folder to serve as its file system, temporary files such as a
// changed profile, and the program settings a test changes put back
// afterwards.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/cpu.h"
#include "platform/wince.h"
#include "script/vars.h"
#include "sim/handheld.h"
#include "sim/profile.h"

namespace testsupport {

inline INT_PTR quietDialogProcedure(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The main dialog from the program's own template (the handheld must carry
// the program's resources), modeless so that the test keeps the thread; its
// procedure handles nothing. Null when it cannot be made.
inline HWND openMainDialog() {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(20), RT_DIALOG);
    if (!resource) return nullptr;
    return CreateDialogIndirectParamW(nullptr, LoadResource(nullptr, resource), nullptr,
                                      quietDialogProcedure, 0);
}

// What of the program the handheld carries: its ARM routines, its compiled
// resources (dialog templates, RCDATA).
struct Program {
    bool code = false;
    bool resources = false;
};

// A handheld on the fast clock, so that sleeps and timeouts take no real time.
inline sim::Options fastOptions(Program program = {}) {
    sim::Options o;
    o.clock = sim::ClockMode::Fast;
    if (program.code) o.programCode = &lowlevel_blob;
    if (program.resources) o.programResources = &brelk_res_file;
    return o;
}

// A fresh, empty folder under the host's temporary folder, named after what
// it is for, this process and a serial number; removed with everything in it
// when the object goes.
class TempDir {
  public:
    explicit TempDir(const std::string& what) {
        static int serial = 0;
        path_ =
            std::filesystem::temp_directory_path() /
            ("brelk-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // The bytes of a file in the folder ("" when there is none).
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / name, std::ios::binary) << bytes;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  private:
    std::filesystem::path path_;
};

// A file in the host's temporary folder, removed when the object goes.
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
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A profile file made from a built-in profile with some fields changed.
class ProfileFile {
  public:
    ProfileFile(const std::string& base, const std::function<void(nlohmann::json&)>& change)
        : file_("profile-" + std::to_string(serial()++) + ".json", edited(base, change)) {}
    std::string path() const { return file_.path().string(); }

  private:
    static int& serial() {
        static int n = 0;
        return n;
    }
    static std::string edited(const std::string& base,
                              const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json p = sim::loadProfile(base);
        change(p);
        return p.dump(2);
    }
    TempFile file_;
};

// Keeps the values of some int variables of the program and puts them back
// when the object goes.
class SavedIntVars {
  public:
    SavedIntVars(std::initializer_list<const char*> names) {
        for (const char* name : names)
            saved_.emplace_back(name, intVar(name));
    }
    ~SavedIntVars() {
        for (const auto& [name, value] : saved_)
            intVar(name) = value;
    }
    SavedIntVars(const SavedIntVars&) = delete;
    SavedIntVars& operator=(const SavedIntVars&) = delete;

  private:
    std::vector<std::pair<const char*, uint32_t>> saved_;
};

// Keeps the words of some bitset variables of the program and puts them
// back when the object goes.
class SavedBitsets {
  public:
    SavedBitsets(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            const BitsetStorage& b = std::get<BitsetStorage>(findVariable(name)->storage);
            saved_.emplace_back(b.words,
                                std::vector<uint32_t>(b.words, b.words + b.highestIndex / 32 + 1));
        }
    }
    ~SavedBitsets() {
        for (const auto& [words, values] : saved_)
            std::copy(values.begin(), values.end(), words);
    }
    SavedBitsets(const SavedBitsets&) = delete;
    SavedBitsets& operator=(const SavedBitsets&) = delete;

  private:
    std::vector<std::pair<uint32_t*, std::vector<uint32_t>>> saved_;
};

} // namespace testsupport
