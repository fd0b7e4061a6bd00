// The program's one formatter, with the device C library's printf dialect.
//
// In a wide format %s is a wide and %hs a narrow string; in a narrow format
// %s is narrow and %ls wide. Flags "-+ #0", width, precision (also "*"),
// the conversions d i u x X o c p s %, and the length prefixes h, l, hh, ll
// are understood. The formatter is given typed arguments, never reads past
// the arguments it was given (a missing one counts as 0 or the empty
// string) and has no %n (it prints nothing for it).
//
// Texts that the command language passes around as 32-bit values (a string
// variable's text, the CPU family's name) are handles: a string conversion of
// a number resolves the handle, and a number that is no handle prints as
// "(null)".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace fmt {

struct Arg {
    enum Kind { Number, Narrow, Wide } kind;
    uint32_t number = 0;
    const char* narrow = nullptr;
    const char16_t* wide = nullptr;

    Arg(int v) : kind(Number), number(uint32_t(v)) {}
    Arg(unsigned v) : kind(Number), number(v) {}
    Arg(long v) : kind(Number), number(uint32_t(v)) {}
    Arg(unsigned long v) : kind(Number), number(uint32_t(v)) {}
    Arg(long long v) : kind(Number), number(uint32_t(v)) {}
    Arg(unsigned long long v) : kind(Number), number(uint32_t(v)) {}
    Arg(char v) : kind(Number), number(uint8_t(v)) {}
    Arg(const char* s) : kind(Narrow), narrow(s) {}
    Arg(char* s) : kind(Narrow), narrow(s) {}
    Arg(const char16_t* s) : kind(Wide), wide(s) {}
    Arg(char16_t* s) : kind(Wide), wide(s) {}
    Arg(const std::string& s) : kind(Narrow), narrow(s.c_str()) {}
    Arg(const std::u16string& s) : kind(Wide), wide(s.c_str()) {}
};

// Formats into at most maxChars characters (the result is cut there).
std::u16string formatWide(const char16_t* format, std::span<const Arg> args,
                          size_t maxChars = SIZE_MAX);
std::string formatNarrow(const char* format, std::span<const Arg> args, size_t maxChars = SIZE_MAX);

} // namespace fmt

// Text handles: 32-bit values that stand for a text.
namespace text {

// Registers a copy of the text and returns its handle (never 0).
uint32_t store(const char* narrow);
uint32_t store(const char16_t* wide);
// Registers a text that lives for the whole run (not copied).
uint32_t storeStatic(const char* narrow);
uint32_t storeStatic(const char16_t* wide);
// Forgets a handle made by store(); the copy is released.
void release(uint32_t handle);
// The text behind a handle; null when the value is no handle of that kind.
const char* narrow(uint32_t handle);
const char16_t* wide(uint32_t handle);

} // namespace text
