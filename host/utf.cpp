/*
 * Converts text between UTF-16 and UTF-8 by way of single code points. Each direction decodes one
 * code point, puts U+FFFD in place of malformed input, and hands the result to the append helper
 * of the other encoding. The helpers check nothing themselves, so the decoders must pass only
 * valid code points.
 */
#include "host/utf.h"

#include <cstdint>

namespace host {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(char16_t(c));
    } else {
        // U+1F600 leaves 0xF600 here, whose upper and lower ten bits give D83D DE00.
        c -= 0x10000;
        out.push_back(char16_t(0xD800 | (c >> 10)));
        out.push_back(char16_t(0xDC00 | (c & 0x3FF)));
    }
}

} // namespace

std::string toUtf8(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        // The bounds test comes before the look at the next unit; a high surrogate at the end of
        // the text falls through to the replacement.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string toUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t b = uint8_t(text[i]);
        size_t extra;
        char32_t c;
        if (b < 0x80) {
            extra = 0;
            // C0 and C1 could only begin overlong forms, so they are refused as lead bytes and the
            // overlong test below needs no two-byte case.
            c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            c = b & 0x07;
        } else {
            appendUtf16(out, kReplacement);
            i++;
            continue;
        }
        size_t n = 1;
        for (; n <= extra && i + n < text.size(); n++) {
            const uint8_t cont = uint8_t(text[i + n]);
            // The byte that breaks the sequence is not consumed: E2 82 41 gives one U+FFFD, then
            // "A".
            if ((cont & 0xC0) != 0x80) break;
            c = (c << 6) | (cont & 0x3F);
        }
        // Too short, overlong, a surrogate or beyond U+10FFFF: one replacement
        // for the bytes taken.
        const bool complete = n == extra + 1;
        const bool overlong = (extra == 2 && c < 0x800) || (extra == 3 && c < 0x10000);
        // ED A0 80 decodes to D800 and so becomes a single U+FFFD.
        if (!complete || overlong || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
        appendUtf16(out, c);
        i += n;
    }
    return out;
}

} // namespace host
