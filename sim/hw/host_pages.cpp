#include "sim/hw/host_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace sim {

namespace {

// Page map entries: bit 63 says the page is resident, bit 62 that it is
// swapped out. A page with neither was never committed.
constexpr uint64_t kCommitted = uint64_t(3) << 62;
// Below this many pages a fault or two costs less than asking the host.
constexpr size_t kMinPages = 4;
// Entries asked for at a time (one read of 512 bytes).
constexpr size_t kBatch = 64;

struct PageMap {
    int fd = -1;
    size_t page = 4096;

    PageMap() {
        const long size = sysconf(_SC_PAGESIZE);
        if (size > 0) page = size_t(size);
        fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    }
    ~PageMap() {
        if (fd >= 0) close(fd);
    }
    PageMap(const PageMap&) = delete;
    PageMap& operator=(const PageMap&) = delete;
};

const PageMap& pageMap() {
    static const PageMap map;
    return map;
}

} // namespace

void copyAnonymous(uint8_t* dst, const uint8_t* src, size_t n) {
    const PageMap& map = pageMap();
    if (map.fd < 0 || n < kMinPages * map.page) {
        std::memcpy(dst, src, n);
        return;
    }
    uintptr_t at = reinterpret_cast<uintptr_t>(src);
    const uintptr_t end = at + n;
    uint64_t entries[kBatch];
    while (at < end) {
        const uintptr_t first = at / map.page;
        const size_t count = std::min<uintptr_t>((end - 1) / map.page - first + 1, kBatch);
        const ssize_t want = ssize_t(count * sizeof(uint64_t));
        if (pread(map.fd, entries, size_t(want), off_t(first * sizeof(uint64_t))) != want) {
            // The map cannot be read here: copy what is left as it stands.
            std::memcpy(dst, reinterpret_cast<const void*>(at), end - at);
            return;
        }
        for (size_t i = 0; i < count; i++) {
            const size_t len = std::min<uintptr_t>((first + i + 1) * map.page, end) - at;
            if (entries[i] & kCommitted)
                std::memcpy(dst, reinterpret_cast<const void*>(at), len);
            else
                std::memset(dst, 0, len);
            dst += len;
            at += len;
        }
    }
}

} // namespace sim
