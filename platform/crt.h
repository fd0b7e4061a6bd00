// The device C library's file streams.
//
// Device paths use backslashes; a path that begins with a backslash is
// absolute in the handheld's file system, any other path is taken from its
// root. No path reaches outside the handheld's file system.
#pragma once

#include <cstdio>

namespace crt {

FILE* fopen(const char* devicePath, const char* mode);
int fclose(FILE* f);

// Closes the stream it holds when it goes (null: nothing to close); a
// holder that closes the stream itself sets f to null.
struct FileCloser {
    FILE* f = nullptr;
    FileCloser() = default;
    explicit FileCloser(FILE* file) : f(file) {}
    ~FileCloser() {
        if (f) crt::fclose(f);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
};

} // namespace crt
