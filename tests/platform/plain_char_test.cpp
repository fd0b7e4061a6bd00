// Bytes from 0x80 up through the formatter and the scanner. Plain char is
// signed on the host and in the platform's own compiler, unsigned in the
// handheld's toolchain: the same cases run a second time from objects built
// with unsigned plain char (brelk_unsigned_char_tests), and every output
// must be the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/format.h"
#include "output/text_handle.h"
#include "script/tokenizer.h"

namespace {

// Sends bytes of 0x80 and above through the formatters, the text handles, the scanner and the
// keyword comparison, mostly from tables of input and expected result. Both sides of a text
// comparison are turned into hex first, so a failure shows the exact bytes or UTF-16 units
// whatever the terminal makes of them. The expected values are the same whether plain char is
// signed or not.
std::string hex(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps both digit indexes within 0 to 15; as a signed char, E9 would be -23
    // and index before the table.
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

std::string hex(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%04x ", unsigned(c));
        out += buf;
    }
    return out;
}

struct NarrowCase {
    const char* format;
    std::vector<fmt::Arg> args;
    std::string expected;
};

TEST(PlainChar, NarrowFormatsKeepHighBytes) {
    // Its value is -23 or 233 depending on the build, yet %d must print 233 in both.
    const char high = '\xE9';
    // %hhd reads 0xE9 as a signed byte, 233 - 256 = -23. %c keeps only the low byte of 0x1E9. %ls
    // goes the other way through the code page, where the euro sign is the byte 80.
    const NarrowCase cases[] = {
        {"%s", {"\xE9t\xE9"}, "\xE9t\xE9"},
        {"\xA9 %d", {5}, "\xA9 5"},
        {"%c", {high}, "\xE9"},
        {"%d", {high}, "233"},
        {"%x", {high}, "e9"},
        {"%hhd", {0xE9}, "-23"},
        {"%hhu", {0xE9}, "233"},
        {"%4s|", {"\xFF\x80"}, "  \xFF\x80|"},
        {"%-3c|", {'\x80'}, "\x80  |"},
        {"%.1s", {"\xC4\xD6"}, "\xC4"},
        {"%ls", {u"\u20AC\u00E9"}, "\x80\xE9"},
        {"%c", {0x1E9}, "\xE9"},
    };
    for (const NarrowCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(hex(fmt::formatNarrow(c.format, c.args)), hex(c.expected));
    }
}

struct WideCase {
    const char16_t* format;
    std::vector<fmt::Arg> args;
    std::u16string expected;
};

TEST(PlainChar, WideFormatsConvertHighBytesByTheCodePage) {
    const WideCase cases[] = {
        {u"%hs", {"\xE9\x80\xFF"}, u"\u00E9\u20AC\u00FF"},
        {u"%hc", {'\x80'}, u"\u20AC"},
        {u"%hc", {'\xE9'}, u"\u00E9"},
        {u"%d", {'\x80'}, u"128"},
        {u"%3hs|", {"\x9C"}, u"  \u0153|"},
    };
    for (const WideCase& c : cases) {
        SCOPED_TRACE(hex(std::u16string(c.format)));
        EXPECT_EQ(hex(fmt::formatWide(c.format, c.args)), hex(c.expected));
    }
}

TEST(PlainChar, TextHandlesKeepHighBytes) {
    const uint32_t h = text::store("\xE9\xE8");
    // The argument is the handle's number, not a pointer; %s and %hs must find the stored text
    // through it, so the release comes after both.
    const fmt::Arg args[] = {h};
    EXPECT_EQ(hex(fmt::formatNarrow("%s", args)), hex(std::string("\xE9\xE8")));
    EXPECT_EQ(hex(fmt::formatWide(u"%hs", args)), hex(std::u16string(u"\u00E9\u00E8")));
    text::release(h);
}

struct ScanCase {
    std::string line;
    std::string token;
    std::string rest;
};

TEST(PlainChar, ScannerTreatsHighBytesAsNoLetterAndNoBlank) {
    // Without quotes a high byte ends the token and stays in the rest; within quotes it belongs to
    // the token. The A0 literals are split because a hex escape would otherwise swallow the
    // letters "abc" as further digits.
    const ScanCase cases[] = {
        {"'\xE9t\xE9' x", "\xE9t\xE9", " x"},
        {"\xE9t\xE9", "", "\xE9t\xE9"},
        {"ab\xC9 cd", "ab", "\xC9 cd"},
        {"\xA0"
         "abc",
         "",
         "\xA0"
         "abc"},
        {"\x85 x", "", "\x85 x"},
        {"  \"\xFF\xFE\"", "\xFF\xFE", ""},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(hex(c.line));
        Scan scan(c.line.c_str(), 1);
        EXPECT_EQ(hex(getToken(scan)), hex(c.token));
        EXPECT_EQ(hex(scan.cursor), hex(c.rest));
    }
}

TEST(PlainChar, HighBytesAreNoBlanks) {
    for (int b = 0x80; b <= 0xFF; b++) {
        const std::string line = std::string(1, char(b)) + "x";
        Scan scan(line.c_str(), 1);
        // The cast makes a negative char comparable with b. Were A0 skipped as a blank, the result
        // would be the 'x' behind it.
        EXPECT_EQ(uint8_t(skipSpaces(scan)), b);
    }
}

TEST(PlainChar, KeywordsFoldOnlyAsciiLetters) {
    EXPECT_TRUE(matchKeyword("print", "P|RINT"));
    // E9 and C9 are the two cases of one accented letter in the code page, but they must stay
    // different; a high byte matches only itself.
    EXPECT_FALSE(matchKeyword("\xE9", "\xC9"));
    EXPECT_FALSE(matchKeyword("\xC9", "\xE9"));
    EXPECT_TRUE(matchKeyword("\xE9x", "\xE9X"));
    EXPECT_FALSE(matchKeyword("p\x80", "P|RINT"));
    EXPECT_TRUE(sameNameNoCase("ab\xE9", "AB\xE9"));
    EXPECT_FALSE(sameNameNoCase("ab\xE9", "AB\xC9"));
}

} // namespace
