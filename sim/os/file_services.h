// The kernel's file system: one host folder is the handheld's root, and no
// device path leads out of it (crt_api.cpp opens files through it).
#pragma once

#include <filesystem>
#include <string>

#include "sim/handheld.h"

namespace sim {

class FileServices {
  public:
    explicit FileServices(Handheld& machine);

    // Maps a device path (backslashes or slashes; absolute when it begins with
    // one) to a host path inside the root: "." and ".." resolve lexically and
    // ".." stays at the root; existing components match case-insensitively.
    // Empty when the resolved path (symlinks followed) would leave the root.
    std::filesystem::path hostPath(const std::string& devicePath) const;

    // The module file name of the program: "\brelk.exe".
    std::u16string moduleFileName() const { return u"\\brelk.exe"; }

  private:
    std::filesystem::path root_;
};

} // namespace sim
