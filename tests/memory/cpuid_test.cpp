// CPU identification: the main ID register text and the mode names.
#include <gtest/gtest.h>

#include <string>

#include "memory/cpuid.h"

namespace {

// The texts follow from the bit fields of id. In 0x69052D06 the top byte 0x69 selects Intel and
// the digit 5 in bits 16-19 selects 5TE. The low half 0x2D06 splits into generation 1 (bits
// 13-15), revision 3 (bits 10-12), product 16 (bits 4-9) and stepping 6 (bits 0-3).
struct IdCase {
    uint32_t id;
    const char* text;
};

class CpuIdText : public testing::TestWithParam<IdCase> {};

TEST_P(CpuIdText, DescribesTheProcessor) {
    EXPECT_STREQ(cpuIdText(GetParam().id), GetParam().text);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Ids, CpuIdText, testing::Values(
    // PXA25x/PXA26x class: core generation 1.
    IdCase{0x69052100, "Intel XScale ARM arch 5TE revision 0 product 16 stepping 0"},
    IdCase{0x69052D06, "Intel XScale ARM arch 5TE revision 3 product 16 stepping 6"},
    // PXA27x class: core generation 2 has no "XScale " word.
    IdCase{0x69054117, "Intel ARM arch 5TE revision 0 product 17 stepping 7"},
    // Other generations of Intel parts.
    IdCase{0x69050000, "Intel ARM arch 5TE revision 0 product 0 stepping 0"},
    IdCase{0x6905FFFF, "Intel ARM arch 5TE revision 7 product 63 stepping 15"},
    // ARM: no revision or product.
    IdCase{0x41129200, "ARM ARM arch 4T stepping 0"},
    IdCase{0x41059265, "ARM ARM arch 5TE stepping 5"},
    IdCase{0x4401A11B, "DEC ARM arch 4 stepping 11"},
    IdCase{0x56032000, "Unknown ARM arch 5 stepping 0"},
    IdCase{0x00042001, "Unknown ARM arch 5T stepping 1"},
    // Architecture fallbacks.
    IdCase{0x41002000, "ARM ARM arch unknown(0) stepping 0"},
    IdCase{0x41062000, "ARM ARM arch unknown(6) stepping 0"},
    IdCase{0x410F2003, "ARM ARM arch unknown(15) stepping 3"},
    IdCase{0x690F2100, "Intel XScale ARM arch unknown(15) revision 0 product 16 stepping 0"}));
// clang-format on

TEST(CpuIdText, OneBufferOverwrittenByEachCall) {
    const char* first = cpuIdText(0x41129200);
    const char* second = cpuIdText(0x69052100);
    // Equal pointers show that both calls return the same storage, so a caller that needs a text
    // after the next call must copy it first.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "Intel XScale ARM arch 5TE revision 0 product 16 stepping 0");
}

TEST(CpuModeName, NamesEveryMode) {
    // The list mixes the valid mode numbers with gaps between them, such as 0x14 and 0x1E, and
    // with 0x00, which lacks the 0x10 bit; those must all come out as "unknown".
    const std::pair<uint32_t, const char*> modes[] = {
        {0x10, "user"},    {0x11, "FIQ"},       {0x12, "IRQ"},     {0x13, "supervisor"},
        {0x17, "abort"},   {0x1B, "undefined"}, {0x1F, "system"},  {0x00, "unknown"},
        {0x14, "unknown"}, {0x16, "unknown"},   {0x1A, "unknown"}, {0x1E, "unknown"}};
    for (auto [mode, name] : modes)
        EXPECT_STREQ(cpuModeName(mode), name) << mode;
}

TEST(CpuFamilies, LastFamilyTakesAnyProcessor) {
    // This has to be an ASSERT, because the lines below index both entries. The names are wrapped
    // in std::u16string so that characters are compared, not pointers.
    ASSERT_EQ(cpuFamilyCount, 2u);
    EXPECT_EQ(std::u16string(cpuFamilies[0].name), u"PXA2xx");
    EXPECT_EQ(std::u16string(cpuFamilies[1].name), u"Unknown");
    // No handheld is started in this test, so the fallback entry has to accept without a machine
    // to look at.
    EXPECT_TRUE(cpuFamilies[1].detect());
}

} // namespace
