// Text conversions of the front-end: the terminal speaks UTF-8, the
// handheld's window system UTF-16.
#pragma once

#include <string>

namespace host {

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string toUtf8(const std::u16string& text);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string toUtf16(const std::string& text);

} // namespace host
