/*
 * Converts text between Windows-1252, UTF-16 and UTF-8. The ANSI side maps single characters
 * through one table, while the Unicode side goes through whole code points, joining and splitting
 * surrogate pairs on the way. Malformed UTF-8 or UTF-16 becomes U+FFFD and conversion goes on.
 */
#include "sim/os/codepage.h"

namespace sim::codepage {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Expects a code point up to 0x10FFFF that is no surrogate; the callers see to that. U+20AC takes
// the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void appendUtf16(std::u16string& out, uint32_t cp) {
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // Taking off 0x10000 leaves 20 bits, ten for each surrogate: U+1F600 becomes 0xF600,
        // giving D83D and DE00.
        cp -= 0x10000;
        out += char16_t(0xD800 | (cp >> 10));
        out += char16_t(0xDC00 | (cp & 0x3FF));
    }
}

} // namespace

char16_t ansiToWide(uint8_t c) {
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t(c);
}

// Returns the byte, or -1 when the code page lacks the character. U+20AC gives 0x80, but U+0080
// gives -1, since the table holds another character in that place.
int wideToAnsi(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    for (int i = 0; i < 32; i++)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

std::u16string ansiToUtf16(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    for (char c : ansi)
        out += ansiToWide(uint8_t(c));
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // The low surrogate is used up here as well; otherwise the next round would turn it
            // into U+FFFD.
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = uint8_t(text[i]);
        unsigned len = 0;
        uint32_t cp = 0, min = 0;
        if (b < 0x80) {
            out += char16_t(b);
            i++;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // min is the smallest value that needs this length, so the check after the loop can
            // reject overlong forms such as E0 80 80.
            len = 2, cp = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3, cp = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4, cp = b & 0x07, min = 0x10000;
        } else {
            // A continuation byte, or a lead that no well-formed sequence
            // starts with (C0, C1, F5..FF): one replacement for the byte.
            out += char16_t(0xFFFD);
            i++;
            continue;
        }
        unsigned k = 1;
        // Stops at the end of the text or at the first byte that is no continuation; k then counts
        // the bytes that belonged together.
        for (; k < len && i + k < text.size(); k++) {
            const uint8_t t = uint8_t(text[i + k]);
            if ((t & 0xC0) != 0x80) break;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += char16_t(0xFFFD);
            // k is at least 1, so the loop always advances. E2 82 41 gives one U+FFFD for the
            // first two bytes, and 41 is then read as the letter A.
            i += k; // resynchronise at the first byte that broke the sequence
            continue;
        }
        appendUtf16(out, cp);
        i += len;
    }
    return out;
}

} // namespace sim::codepage
