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

} // namespace crt
