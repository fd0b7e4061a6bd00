// The device C library's file streams (platform/crt.h): the handheld's file
// system is one host folder, and no device path leads out of it.
#include "platform/crt.h"

#include <cerrno>

#include "sim/handheld.h"
#include "sim/os/kernel.h"

namespace crt {

FILE* fopen(const char* devicePath, const char* mode) {
    sim::Handheld* m = sim::Handheld::current();
    if (!m || !devicePath || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    const std::filesystem::path host = m->kernel().hostPath(devicePath);
    if (host.empty()) {
        errno = EACCES;
        return nullptr;
    }
    // A folder is no file, whatever the host's library would allow.
    std::error_code ec;
    if (std::filesystem::is_directory(host, ec)) {
        errno = EISDIR;
        return nullptr;
    }
    return std::fopen(host.c_str(), mode);
}

int fclose(FILE* f) {
    return f ? std::fclose(f) : EOF;
}

} // namespace crt
