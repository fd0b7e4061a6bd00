/*
 * Carries out the platform's file calls with host system calls. openStoreFile turns a store path
 * into a host path, opens it and registers a kernel handle, and the files map links that handle to
 * the host descriptor. Reading, writing, seeking and flushing first look the descriptor up there
 * and fail if it is missing. Closing the handle in the kernel runs a callback that closes the
 * descriptor and removes the entry. GetFileAttributesW works from the path alone and needs no
 * handle.
 */
#include "sim/os/store_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sim/handheld.h"
#include "sim/os/codepage.h"
#include "sim/os/kernel.h"

namespace {

constexpr DWORD kFileNotFound = 2, kAccessDenied = 5, kInvalidHandle = 6, kFileExists = 80;
constexpr DWORD kInvalidParameter = 87, kDiskFull = 112;

std::mutex filesLock;
std::map<uintptr_t, int> files; // handle -> host descriptor

// Gives -1 for a handle that openStoreFile did not make or that was closed. The lock covers only
// the lookup, so a slow read or write does not hold up other files.
int descriptorOf(HANDLE h) {
    std::lock_guard lock(filesLock);
    auto it = files.find(reinterpret_cast<uintptr_t>(h));
    return it == files.end() ? -1 : it->second;
}

DWORD errorOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return kFileNotFound;
    case EEXIST: return kFileExists;
    // The store has no more room (or the file may grow no more).
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kDiskFull;
    default: return kAccessDenied;
    }
}

} // namespace

namespace sim {

bool isDeviceFileName(LPCWSTR name) {
    if (!name) return false;
    std::u16string s(name);
    // A separator makes the name a path: "COM6:" passes, "\Temp\COM6:" does not.
    return !s.empty() && s.back() == u':' && s.find(u'\\') == std::u16string::npos &&
           s.find(u'/') == std::u16string::npos;
}

HANDLE openStoreFile(LPCWSTR name, DWORD access, DWORD disposition) {
    Handheld* m = Handheld::current();
    if (!m || !name) {
        setLastError(kInvalidParameter);
        return INVALID_HANDLE_VALUE;
    }
    const std::filesystem::path host = m->kernel().hostPath(codepage::utf16ToUtf8(name));
    if (host.empty()) {
        setLastError(kAccessDenied);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
    // Access with neither bit set opens the file for reading.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: setLastError(kInvalidParameter); return INVALID_HANDLE_VALUE;
    }
    // Without waiting: a FIFO would hold the open until something opened its
    // other end.
    const int fd = ::open(host.c_str(), flags | O_NONBLOCK, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    if (fd < 0) {
        // A FIFO nobody reads refuses a writer (ENXIO): it is no file either.
        setLastError(errorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    // A folder, a FIFO or a device is no file of the store.
    struct stat st;
    // The check runs on the open descriptor, not the path, so it concerns the very file that was
    // opened. O_NONBLOCK served only the open and is taken off again before the file is used.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        setLastError(kAccessDenied);
        return INVALID_HANDLE_VALUE;
    }
    // The callback needs the handle's value, which exists only once registerHandle returns. It
    // therefore shares a cell that is filled in below, before the caller gets the handle and can
    // close it.
    auto key = std::make_shared<uintptr_t>(0);
    HANDLE handle = m->kernel().registerHandle([key, fd] {
        ::close(fd);
        std::lock_guard lock(filesLock);
        files.erase(*key);
    });
    std::lock_guard lock(filesLock);
    *key = reinterpret_cast<uintptr_t>(handle);
    files[*key] = fd;
    return handle;
}

} // namespace sim

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void*) {
    if (done) *done = 0;
    const int fd = descriptorOf(file);
    if (fd < 0 || (!buffer && count)) {
        sim::setLastError(kInvalidHandle);
        return FALSE;
    }
    DWORD total = 0;
    while (total < count) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            sim::setLastError(errorOf(errno));
            return FALSE;
        }
        // End of file is success with a short count: asking for 100 bytes with 30 left gives TRUE
        // and 30 in *done.
        if (n == 0) break;
        total += DWORD(n);
    }
    if (done) *done = total;
    return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void*) {
    if (done) *done = 0;
    const int fd = descriptorOf(file);
    if (fd < 0 || (!buffer && count)) {
        sim::setLastError(kInvalidHandle);
        return FALSE;
    }
    DWORD total = 0;
    while (total < count) {
        const ssize_t n = ::write(fd, static_cast<const char*>(buffer) + total, count - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk or a failed device: what was written is reported.
            sim::setLastError(n < 0 ? errorOf(errno) : kAccessDenied);
            if (done) *done = total;
            return FALSE;
        }
        total += DWORD(n);
    }
    if (done) *done = total;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod) {
    const int fd = descriptorOf(file);
    if (fd < 0 || moveMethod > FILE_END) {
        sim::setLastError(fd < 0 ? kInvalidHandle : kInvalidParameter);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t offset = distance;
    // With distanceHigh the two halves form one signed 64-bit offset. The low half goes through
    // uint32_t, or its sign would spread over the high half: high -1 and low -16 join to -16, high
    // 1 and low 0 to 4294967296.
    if (distanceHigh)
        offset = int64_t(uint64_t(uint32_t(*distanceHigh)) << 32 | uint32_t(distance));
    static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t at = ::lseek(fd, off_t(offset), whence[moveMethod]);
    if (at < 0) {
        sim::setLastError(kInvalidParameter);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh) *distanceHigh = LONG(uint64_t(at) >> 32);
    // A position whose low half is 0xFFFFFFFF looks the same as INVALID_SET_FILE_POINTER. Callers
    // tell the two apart by the last error, so success has to clear it.
    sim::setLastError(0);
    return DWORD(uint64_t(at));
}

BOOL FlushFileBuffers(HANDLE file) {
    const int fd = descriptorOf(file);
    if (fd < 0) {
        sim::setLastError(kInvalidHandle);
        return FALSE;
    }
    // EINVAL means the host cannot sync this kind of file, and counts as success.
    return ::fsync(fd) == 0 || errno == EINVAL ? TRUE : FALSE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
    sim::Handheld* m = sim::Handheld::current();
    if (!m || !name) return INVALID_FILE_ATTRIBUTES;
    const std::filesystem::path host = m->kernel().hostPath(sim::codepage::utf16ToUtf8(name));
    std::error_code ec;
    const auto status =
        host.empty() ? std::filesystem::file_status{} : std::filesystem::status(host, ec);
    // An empty host path, which openStoreFile refuses as access denied, counts as not found here.
    if (host.empty() || ec || !std::filesystem::exists(status)) {
        sim::setLastError(kFileNotFound);
        return INVALID_FILE_ATTRIBUTES;
    }
    return std::filesystem::is_directory(status) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}
