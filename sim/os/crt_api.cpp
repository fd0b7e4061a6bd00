// The device C library's file streams (platform/crt.h): the handheld's file
// system is one host folder, and no device path leads out of it.
#include "platform/crt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sim/handheld.h"
#include "sim/os/kernel.h"

namespace crt {

namespace {

// The open(2) flags of an fopen mode ("r", "w" or "a", then "+" and "b" in
// any order); -1 for a mode the library does not know.
int openFlags(const char* mode) {
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = O_RDONLY; break;
    case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
    case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
    default: return -1;
    }
    if (std::strchr(mode + 1, '+')) flags = (flags & ~O_ACCMODE) | O_RDWR;
    return flags;
}

} // namespace

FILE* fopen(const char* devicePath, const char* mode) {
    sim::Handheld* m = sim::Handheld::current();
    if (!m || !devicePath || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    const int flags = openFlags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    const std::filesystem::path host = m->kernel().hostPath(devicePath);
    if (host.empty()) {
        errno = EACCES;
        return nullptr;
    }
    // Only a regular file is a file, whatever the host would allow: a
    // folder, a FIFO or a device is refused alike. The open does not wait
    // (a FIFO would wait for its other end), and the check is made on what
    // was opened, not on the name.
    // A new file as fopen makes it: read and write for all, less the umask.
    constexpr mode_t kNewFile = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    const int fd = ::open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, kNewFile);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = ::fdopen(fd, mode);
    if (!f) ::close(fd);
    return f;
}

int fclose(FILE* f) {
    return f ? std::fclose(f) : EOF;
}

} // namespace crt
