// The simulated Windows CE kernel services: virtual memory windows in the
// program's slot, physical allocation, kernel mode and permissions per thread,
// system information, time, threads, files (one host folder, confined),
// sockets over the host's, display escapes with a frame buffer in RAM.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/sim/handheld.h"

namespace sim {

class Kernel {
  public:
    explicit Kernel(Handheld& machine);
    ~Kernel();

    // Kernel mode of the calling host thread (SetKMode).
    bool kernelMode() const;
    void setKernelMode(bool on);

    // Maps a device path (backslashes; absolute when it begins with one) to a
    // host path inside the root. Never leaves the root.
    std::filesystem::path hostPath(const std::string& devicePath) const;

    // The module file name of the program: "\brelk.exe".
    std::u16string moduleFileName() const { return u"\\brelk.exe"; }
};

}  // namespace sim
