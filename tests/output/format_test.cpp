// The formatter: the printf dialect of the device's C library, from typed
// arguments, and the text handles it resolves.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "output/format.h"
#include "output/text_handle.h"

namespace {

std::string utf8(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            char buf[16];
            snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        }
    }
    return out;
}

// The format and the expected text are bare pointers, so they must outlive the test run, as the
// literals used here do.
struct WideCase {
    const char16_t* format;
    std::vector<fmt::Arg> args;
    const char16_t* expected;
};

class WideFormat : public testing::TestWithParam<WideCase> {};

TEST_P(WideFormat, FormatsLikeTheDeviceLibrary) {
    const WideCase& c = GetParam();
    EXPECT_EQ(utf8(fmt::formatWide(c.format, c.args)), utf8(c.expected))
        << "format: " << utf8(c.format);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Integers, WideFormat, testing::Values(
    WideCase{u"%d", {42}, u"42"},
    WideCase{u"%i", {-7}, u"-7"},
    WideCase{u"%d", {0xFFFFFFFFu}, u"-1"},
    WideCase{u"%u", {-1}, u"4294967295"},
    WideCase{u"[%5d]", {42}, u"[   42]"},
    WideCase{u"[%-5d]", {42}, u"[42   ]"},
    WideCase{u"[%05d]", {-42}, u"[-0042]"},
    WideCase{u"[%-05d]", {42}, u"[42   ]"},
    WideCase{u"%+d %+d", {5, -5}, u"+5 -5"},
    WideCase{u"[% d]", {5}, u"[ 5]"},
    WideCase{u"[%+ d]", {5}, u"[+5]"},
    WideCase{u"%+u", {5}, u"5"},
    WideCase{u"%x %X", {0xBEEF, 0xBEEF}, u"beef BEEF"},
    WideCase{u"%08x", {0x1234}, u"00001234"},
    WideCase{u"%8.8x", {0xA0001000u}, u"a0001000"},
    WideCase{u"%#x %#X", {255, 255}, u"0xff 0XFF"},
    WideCase{u"%#x", {0}, u"0x0"},
    WideCase{u"%#010x", {0x1f}, u"0x0000001f"},
    WideCase{u"%o %#o %#o", {8, 8, 0}, u"10 010 0"},
    WideCase{u"[%.3d]", {5}, u"[005]"},
    WideCase{u"[%8.3d]", {-5}, u"[    -005]"},
    WideCase{u"[%08.3d]", {5}, u"[     005]"},
    WideCase{u"[%.0d]", {0}, u"[]"},
    WideCase{u"[%#.0o]", {0}, u"[0]"},
    WideCase{u"%hd %hu", {0x1FFFF, 0x1FFFF}, u"-1 65535"},
    WideCase{u"%hx", {0x12345}, u"2345"},
    WideCase{u"%hhd %hhx", {0x80, 0x1FF}, u"-128 ff"},
    WideCase{u"%ld %lu %lld %llx %I64d %I32x", {1, 2, 3, 0xab, 5, 0xcd}, u"1 2 3 ab 5 cd"},
    WideCase{u"[%*d]", {5, 42}, u"[   42]"},
    WideCase{u"[%*d]", {-5, 42}, u"[42   ]"},
    WideCase{u"[%.*d]", {3, 7}, u"[007]"},
    WideCase{u"[%.*d]", {-1, 7}, u"[7]"},
    WideCase{u"[%*.*x]", {6, 4, 0xa}, u"[  000a]"}));

// A pointer prints as eight uppercase digits without a prefix. The width pads it with blanks, but
// a precision of 2 does not shorten it.
INSTANTIATE_TEST_SUITE_P(PointersCharsPercent, WideFormat, testing::Values(
    WideCase{u"%p", {0x1234}, u"00001234"},
    WideCase{u"%p", {0xDEADBEEFu}, u"DEADBEEF"},
    WideCase{u"[%12p]", {0xDEADBEEFu}, u"[    DEADBEEF]"},
    WideCase{u"[%-10p]", {1}, u"[00000001  ]"},
    WideCase{u"%.2p", {1}, u"00000001"},
    WideCase{u"%%", {}, u"%"},
    WideCase{u"100%% %d%%", {5}, u"100% 5%"},
    WideCase{u"%c%c", {'O', 'K'}, u"OK"},
    WideCase{u"[%3c][%-3c]", {'a', 'b'}, u"[  a][b  ]"},
    WideCase{u"%hc%lc%C", {0xE9, 0x20AC, 0xE9}, u"\u00e9\u20ac\u00e9"}));

// In a wide format %s takes wide text and %S narrow text; h, l and w name the kind outright. The
// precision cuts the text before the width pads it, and it also cuts the "(null)" of a null
// pointer. The 0 flag pads strings with zeros too.
INSTANTIATE_TEST_SUITE_P(Strings, WideFormat, testing::Values(
    WideCase{u"%s", {u"wide"}, u"wide"},
    WideCase{u"%hs", {"narrow"}, u"narrow"},
    WideCase{u"%S", {"narrow"}, u"narrow"},
    WideCase{u"%ls %ws", {u"a", u"b"}, u"a b"},
    WideCase{u"[%6s][%-6s]", {u"ab", u"cd"}, u"[    ab][cd    ]"},
    WideCase{u"[%06s]", {u"ab"}, u"[0000ab]"},
    WideCase{u"[%.2s][%.0hs]", {u"wide", "narrow"}, u"[wi][]"},
    WideCase{u"%s", {static_cast<const char16_t*>(nullptr)}, u"(null)"},
    WideCase{u"%hs", {static_cast<const char*>(nullptr)}, u"(null)"},
    WideCase{u"%.3hs", {static_cast<const char*>(nullptr)}, u"(nu"},
    // The device's code page: Windows-1252.
    WideCase{u"%hs", {"caf\xE9 \x80"}, u"caf\u00e9 \u20ac"}));

// A missing string argument prints as empty, while a null pointer or a number that is no handle
// prints "(null)". A conversion that the format ends in the middle of, such as "%5", prints
// nothing.
INSTANTIATE_TEST_SUITE_P(Safety, WideFormat, testing::Values(
    // Missing arguments are 0 and the empty text; nothing beyond is read.
    WideCase{u"[%d|%x|%s|%hs|%p]", {}, u"[0|0|||00000000]"},
    WideCase{u"%d %d %d", {1}, u"1 0 0"},
    // %n stores nothing and prints nothing, but takes its argument.
    WideCase{u"a%nb%d", {7, 8}, u"ab8"},
    // Numbers that are no text handle.
    WideCase{u"%hs|%s", {0, 12345}, u"(null)|(null)"},
    // Characters the library does not know print as they are.
    WideCase{u"%y%q", {1}, u"yq"},
    WideCase{u"%5", {1}, u""},
    WideCase{u"abc%", {1}, u"abc"},
    WideCase{u"%-+ #0", {1}, u""}));
// clang-format on

struct NarrowCase {
    // Narrow texts are bytes in the device's code page, so the euro sign is expected as the single
    // byte 0x80.
    const char* format;
    std::vector<fmt::Arg> args;
    const char* expected;
};

class NarrowFormat : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowFormat, FormatsLikeTheDeviceLibrary) {
    const NarrowCase& c = GetParam();
    // The result is compared byte for byte, without the escaping used for wide text.
    EXPECT_EQ(fmt::formatNarrow(c.format, c.args), c.expected) << "format: " << c.format;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Dialect, NarrowFormat, testing::Values(
    NarrowCase{"%s", {"narrow"}, "narrow"},
    NarrowCase{"%hs", {"narrow"}, "narrow"},
    NarrowCase{"%ls|%S|%ws", {u"a", u"b", u"c"}, "a|b|c"},
    NarrowCase{"%ls", {u"\u20ac\u00e9"}, "\x80\xE9"},
    NarrowCase{"[%ls]", {u"x\u4e2dy"}, "[x y]"},  // not in the code page: a blank
    NarrowCase{"%c%lc%C", {'a', 0x20AC, 0xE9}, "a\x80\xE9"},
    NarrowCase{"0x%08X %5.1s|", {0xABCD, "xyz"}, "0x0000ABCD     x|"},
    NarrowCase{"%d%%\n", {99}, "99%\n"},
    NarrowCase{"%p", {0xC0FFEE}, "00C0FFEE"},
    NarrowCase{"%s %d", {}, " 0"}));
// clang-format on

TEST(FormatCut, OutputStopsAtTheLimit) {
    const fmt::Arg args[] = {u"abcdef"};
    EXPECT_EQ(fmt::formatWide(u"%s", args), u"abcdef");
    // The limit counts characters of the whole output, literal text included: with a limit of 4,
    // "xy" leaves room for two characters of the argument.
    EXPECT_EQ(fmt::formatWide(u"%s", args, 3), u"abc");
    EXPECT_EQ(fmt::formatWide(u"xy%s", args, 4), u"xyab");
    EXPECT_EQ(fmt::formatNarrow("%d-%d", std::vector<fmt::Arg>{123, 456}, 5), "123-4");
    // A limit of 0 really means no output; leaving the argument out is what lifts the limit.
    EXPECT_EQ(fmt::formatWide(u"abc", {}, 0), u"");
}

TEST(FormatCut, HugeWidthsAndPrecisionsStayWithinTheLimit) {
    const fmt::Arg args[] = {1, 2};
    // The number would stand at the far right of two billion columns, so the first eight
    // characters are all padding. The padding must stop at the limit rather than be built in full
    // and then cut.
    EXPECT_EQ(fmt::formatWide(u"%2000000000d", args, 8), u"        ");
    EXPECT_EQ(fmt::formatWide(u"%.2000000000d", args, 8), u"00000000");
    // This width overflows even 64 bits; it must still count as a huge one and not wrap to
    // something small or negative.
    EXPECT_EQ(fmt::formatNarrow("%99999999999999999999d", args, 4), "    ");
    // A negative width from the arguments means left alignment with its magnitude. The magnitude
    // of 0x80000000 does not fit an int, so a plain negation would overflow; the 7 must still come
    // first.
    EXPECT_EQ(fmt::formatWide(u"%*d", std::vector<fmt::Arg>{int(0x80000000u), 7}, 3), u"7  ");
}

TEST(FormatCut, WidthIsBoundedWithoutALimit) {
    const fmt::Arg args[] = {1};
    // With no limit given, the width itself is capped at 1048576 characters, so a bad format
    // cannot ask for gigabytes.
    EXPECT_EQ(fmt::formatNarrow("%2000000000d", args).size(), size_t(1) << 20);
}

TEST(FormatCut, NullFormatGivesNothing) {
    EXPECT_EQ(fmt::formatWide(nullptr, {}), u"");
    EXPECT_EQ(fmt::formatNarrow(nullptr, {}), "");
}

// --- Text handles ---------------------------------------------------------------

TEST(TextHandle, NarrowTextPrintsThroughBothConversions) {
    uint32_t h = text::store("zimage");
    ASSERT_NE(h, 0u);
    // The same number serves both conversions: the formatter goes by the kind of the stored text,
    // not by the kind the conversion names.
    const fmt::Arg args[] = {h, h};
    EXPECT_EQ(fmt::formatWide(u"%hs|%s", args), u"zimage|zimage");
    EXPECT_EQ(fmt::formatNarrow("%s|%ls", args), "zimage|zimage");
    EXPECT_STREQ(text::narrow(h), "zimage");
    // The direct lookups are strict, and asking for narrow text as wide gives null.
    EXPECT_EQ(text::wide(h), nullptr);
    text::release(h);
}

TEST(TextHandle, AValueInsideATextReachesTheRestOfIt) {
    uint32_t h = text::store("kernel");
    // The text has six characters, so h + 2 points at "rnel", h + 6 at the terminator, which is an
    // empty text, and h + 7 lies past the end and is no text at all.
    const fmt::Arg args[] = {h + 2, h + 6, h + 7};
    EXPECT_EQ(fmt::formatWide(u"[%hs][%hs][%hs]", args), u"[rnel][][(null)]");
    text::release(h);

    uint32_t w = text::store(u"PXA");
    // Offsets are in bytes, so the second wide character is at w + 2.
    ASSERT_NE(text::wide(w + 2), nullptr);
    EXPECT_EQ(std::u16string(text::wide(w + 2)), u"XA");
    EXPECT_EQ(text::wide(w + 1), nullptr); // half a character
    text::release(w);
}

TEST(TextHandle, ReleasedHandleIsNoTextAnyMore) {
    uint32_t h = text::store("gone");
    text::release(h);
    // A stale handle must be recognized by the lookup, since the formatter would otherwise read
    // released memory.
    EXPECT_EQ(text::narrow(h), nullptr);
    const fmt::Arg args[] = {h};
    EXPECT_EQ(fmt::formatWide(u"%hs", args), u"(null)");
}

TEST(TextHandle, StaticTextKeepsOneHandleAndIsNotCopied) {
    // The array is static because storeStatic keeps this very pointer, as the pointer comparison
    // below shows; a local array would leave the handle dangling.
    static const char16_t name[] = u"PXA2xx";
    uint32_t h = text::storeStatic(name);
    EXPECT_NE(h, 0u);
    // Storing the same static text again returns the same handle, so repeated calls need no
    // release.
    EXPECT_EQ(text::storeStatic(name), h);
    EXPECT_EQ(text::wide(h), name);
    text::release(h); // a static text stays
    EXPECT_EQ(text::wide(h), name);
    const fmt::Arg args[] = {h};
    EXPECT_EQ(fmt::formatWide(u"Detected CPU family: %s", args), u"Detected CPU family: PXA2xx");
}

TEST(TextHandle, DistinctTextsGetDistinctHandles) {
    std::vector<uint32_t> handles;
    // The temporary string dies at the end of this statement, so the check in the next loop holds
    // only if the store keeps its own copy. All hundred handles are alive at once.
    for (int i = 0; i < 100; i++)
        handles.push_back(text::store(std::to_string(i).c_str()));
    for (int i = 0; i < 100; i++) {
        EXPECT_NE(handles[i], 0u);
        EXPECT_STREQ(text::narrow(handles[i]), std::to_string(i).c_str());
    }
    for (uint32_t h : handles)
        text::release(h);
    // A null text is stored as an empty one with a real handle, so 0 never comes back here.
    uint32_t empty = text::store(static_cast<const char*>(nullptr));
    EXPECT_NE(empty, 0u);
    EXPECT_STREQ(text::narrow(empty), "");
    text::release(empty);
}

TEST(TextHandle, ThreadsStoreAndPrintAtOnce) {
    // Each thread stores, prints and releases texts made of its own letter only. A text mixed up
    // or released by the other thread would show as a wrong letter or "(null)".
    auto work = [](char tag) {
        for (int i = 0; i < 500; i++) {
            std::string s(8, tag);
            uint32_t h = text::store(s.c_str());
            const fmt::Arg args[] = {h};
            EXPECT_EQ(fmt::formatNarrow("%s", args), s);
            text::release(h);
        }
    };
    std::thread a(work, 'a'), b(work, 'b');
    // Both threads must be joined before they go out of scope, or their destructors end the
    // program.
    a.join();
    b.join();
}

} // namespace
