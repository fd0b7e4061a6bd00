// Text conversions of the simulated handheld: the ANSI code page of the
// device (Windows-1252), UTF-16 and UTF-8. The front-end uses the UTF ones
// between the terminal (UTF-8) and the handheld's window system (UTF-16).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim::codepage {

// Windows-1252 byte to UTF-16 (the five unassigned bytes map to the C1
// controls of the same value, as the platform does).
char16_t ansiToWide(uint8_t c);
// UTF-16 code unit to Windows-1252, -1 when the code page has no such character.
int wideToAnsi(char16_t c);

std::u16string ansiToUtf16(std::string_view ansi);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD: one for each byte that cannot start a
// sequence, one for a truncated, overlong, surrogate or out-of-range sequence.
std::u16string utf8ToUtf16(std::string_view text);

} // namespace sim::codepage
