// The C library's file streams on the handheld (platform/crt.h): the C
// library's buffered streams over file descriptors of ours, each a file of
// the system opened with CreateFileW and read, written and positioned with
// ReadFile, WriteFile and SetFilePointer.
//
// Paths are those of the simulated handheld: "\" and "/" separate the
// folders, "." and ".." are resolved (never above the root), and every path
// is taken from the root of the handheld's file system. The bytes are
// written as they are, without any translation of line ends.
//
// The program has no console: its standard streams read nothing and take
// what is written to them without keeping it.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "device/runtime.h"
#include "platform/crt.h"
#include "platform/thread.h"

extern "C" FILE* fdopen(int fd, const char* mode);

namespace {

// --- Descriptors ------------------------------------------------------------------
// 0, 1 and 2 are the standard streams' numbers and never name a file.

constexpr int kFirstFd = 3;
constexpr int kFiles = 64;

struct OpenFile {
    HANDLE handle = nullptr; // null: the slot is free
    bool append = false;     // every write goes to the end
};

plat::Mutex fileLock;
OpenFile files[kFiles];

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY: return ENOMEM;
    case ERROR_INVALID_PARAMETER: return EINVAL;
    default: return EIO;
    }
}

// The last error of the system as errno (read before anything else can
// change it).
int failed() {
    errno = errnoOf(GetLastError());
    return -1;
}

// The open file behind fd, copied under the lock; null handle when none.
OpenFile fileOf(int fd) {
    if (fd < kFirstFd || fd >= kFirstFd + kFiles) return {};
    plat::Lock guard(fileLock);
    return files[fd - kFirstFd];
}

int addFile(HANDLE handle, bool append) {
    plat::Lock guard(fileLock);
    for (int i = 0; i < kFiles; i++) {
        if (files[i].handle) continue;
        files[i] = OpenFile{handle, append};
        return kFirstFd + i;
    }
    return -1;
}

// --- Paths --------------------------------------------------------------------------

// The handheld's path of a device path: from the root, "\" between the
// folders, "." and ".." resolved.
std::string systemPath(const char* devicePath) {
    std::vector<std::string> parts;
    std::string part;
    auto endPart = [&] {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (const char* p = devicePath; *p; p++) {
        if (*p == '\\' || *p == '/')
            endPart();
        else
            part += *p;
    }
    endPart();
    std::string path;
    for (const std::string& p : parts)
        path += "\\" + p;
    return path.empty() ? "\\" : path;
}

// In UTF-16, from the device's ANSI code page; empty when it cannot be
// converted.
std::u16string widePath(const std::string& path) {
    const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string wide(size_t(n), u'\0');
    if (MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n) != n) return {};
    wide.resize(size_t(n - 1));
    return wide;
}

// --- Modes --------------------------------------------------------------------------

struct OpenMode {
    DWORD access = 0;
    DWORD disposition = 0;
    bool append = false;
    char stream[3] = {}; // the mode for the C library's stream: r, w or a, and "+"
};

// fopen's mode: r, w or a, then any of "+", "b", "x".
bool parseMode(const char* mode, OpenMode* out) {
    bool plus = false, exclusive = false;
    for (const char* m = mode + 1; *m; m++) {
        if (*m == '+')
            plus = true;
        else if (*m == 'x')
            exclusive = true;
        else if (*m != 'b' && *m != 't')
            return false;
    }
    out->stream[0] = mode[0];
    out->stream[1] = plus ? '+' : '\0';
    switch (mode[0]) {
    case 'r':
        out->access = GENERIC_READ | (plus ? GENERIC_WRITE : 0);
        out->disposition = OPEN_EXISTING;
        return !exclusive;
    case 'w':
        out->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
        out->disposition = exclusive ? CREATE_NEW : CREATE_ALWAYS;
        return true;
    case 'a':
        out->access = GENERIC_WRITE | (plus ? GENERIC_READ : 0);
        out->disposition = OPEN_ALWAYS;
        out->append = true;
        return !exclusive;
    default: return false;
    }
}

// --- The standard streams ---------------------------------------------------------------

int discard(char c, FILE*) {
    return static_cast<unsigned char>(c);
}

int nothing(FILE*) {
    return _FDEV_EOF;
}

FILE noConsole = FDEV_SETUP_STREAM(discard, nothing, nullptr, _FDEV_SETUP_RW);

} // namespace

FILE* const stdin = &noConsole;
FILE* const stdout = &noConsole;
FILE* const stderr = &noConsole;

// --- Writing to a stream ---------------------------------------------------------------
// The C library's own fwrite stops at the first character its stream cannot
// take, but leaves the stream's error indicator as it was: a write that
// failed while the buffer was being emptied (a full disk) would pass ferror
// unseen once the failed part had been dropped. This one sets the indicator,
// as fputc would.

extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    if (!(stream->flags & __SWR) || size == 0) return 0;
    const char* byte = static_cast<const char*>(data);
    for (size_t done = 0; done < count; done++) {
        for (size_t i = 0; i < size; i++) {
            if (stream->put(*byte++, stream) < 0) {
                stream->flags |= __SERR;
                return done;
            }
        }
    }
    return count;
}

// --- The descriptors' calls, as the C library's streams make them ---------------------

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    const OpenFile f = fileOf(fd);
    if (!f.handle) {
        errno = EBADF;
        return -1;
    }
    DWORD done = 0;
    if (!ReadFile(f.handle, buffer, DWORD(count), &done, nullptr)) return failed();
    return ssize_t(done);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    const OpenFile f = fileOf(fd);
    if (!f.handle) {
        errno = EBADF;
        return -1;
    }
    if (f.append && SetFilePointer(f.handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER)
        return failed();
    DWORD done = 0;
    if (!WriteFile(f.handle, buffer, DWORD(count), &done, nullptr) && done == 0) return failed();
    return ssize_t(done);
}

extern "C" off_t lseek(int fd, off_t offset, int whence) {
    const OpenFile f = fileOf(fd);
    if (!f.handle) {
        errno = EBADF;
        return -1;
    }
    DWORD method;
    switch (whence) {
    case SEEK_SET: method = FILE_BEGIN; break;
    case SEEK_CUR: method = FILE_CURRENT; break;
    case SEEK_END: method = FILE_END; break;
    default: errno = EINVAL; return -1;
    }
    const DWORD position = SetFilePointer(f.handle, LONG(offset), nullptr, method);
    if (position == INVALID_SET_FILE_POINTER) return failed();
    if (position > 0x7FFFFFFFu) {
        errno = EOVERFLOW;
        return -1;
    }
    return off_t(position);
}

extern "C" int close(int fd) {
    HANDLE handle = nullptr;
    if (fd >= kFirstFd && fd < kFirstFd + kFiles) {
        plat::Lock guard(fileLock);
        handle = files[fd - kFirstFd].handle;
        files[fd - kFirstFd] = OpenFile{};
    }
    if (!handle) {
        errno = EBADF;
        return -1;
    }
    return CloseHandle(handle) ? 0 : failed();
}

namespace crt {

FILE* fopen(const char* devicePath, const char* mode) {
    OpenMode how;
    if (!devicePath || !mode || !parseMode(mode, &how)) {
        errno = EINVAL;
        return nullptr;
    }
    const std::u16string path = widePath(systemPath(devicePath));
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // A folder is no file, whatever the system would allow.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EISDIR;
        return nullptr;
    }
    HANDLE handle = CreateFileW(path.c_str(), how.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, how.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        failed();
        return nullptr;
    }
    const int fd = addFile(handle, how.append);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    FILE* stream = fdopen(fd, how.stream);
    if (!stream) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

int fclose(FILE* f) {
    return f ? std::fclose(f) : EOF;
}

} // namespace crt
