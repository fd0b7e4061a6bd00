// The program's one formatter, with the device C library's printf dialect.
//
// In a wide format %s is a wide and %hs a narrow string; in a narrow format
// %s is narrow and %ls wide. Flags "-+ #0", width, precision (also "*"),
// the conversions d i u x X o c p s %, and the length prefixes h, l, hh, ll
// are understood. The formatter is given typed arguments (output/value.h),
// never reads past the arguments it was given (a missing one counts as 0 or
// the empty string) and has no %n (it prints nothing for it). A string
// conversion of a number resolves it as a text handle
// (output/text_handle.h); a number that is no handle prints as "(null)".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "output/value.h"

namespace fmt {

// Formats into at most maxChars characters (the result is cut there).
std::u16string formatWide(const char16_t* format, std::span<const Arg> args,
                          size_t maxChars = SIZE_MAX);
std::string formatNarrow(const char* format, std::span<const Arg> args, size_t maxChars = SIZE_MAX);

} // namespace fmt
