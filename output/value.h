// The values of the command language, as the routines that print take them.
//
// Every value the command language computes is a 32-bit number: an address,
// a size, a variable's contents. Texts that it passes around as values (a
// string variable's text, the CPU family's name) are handles
// (output/text_handle.h): numbers that stand for a text, which a string
// conversion of the formatter resolves. A printing routine is given typed
// arguments, fmt::Arg: such a number, or a narrow or wide text of the program
// itself; it never reads past the arguments it was given.
#pragma once

#include <cstdint>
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

} // namespace fmt
