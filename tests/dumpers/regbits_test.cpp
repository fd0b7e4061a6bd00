// printRegBits: one register per line, hexadecimal and bit by bit.
#include <gtest/gtest.h>

#include <string>

#include "dumpers/dumpers.h"
#include "output/format.h"

namespace {

// Checks printRegBits() by giving it printers of its own instead of a real output. toString()
// formats each piece and appends it to the string behind the stream pointer, and regBits() returns
// the line collected that way. The second test swaps in a printer that only counts its calls.
int toString(void* stream, const char* format, std::span<const fmt::Arg> args) {
    std::string text = fmt::formatNarrow(format, args);
    *static_cast<std::string*>(stream) += text;
    return int(text.size());
}

std::string regBits(const char* name, uint32_t value, const char* page) {
    std::string out;
    printRegBits(dumpPrinter{toString}, &out, name, value, page);
    return out;
}

TEST(PrintRegBits, WholeLines) {
    // A short name is padded to eight columns and an empty one leaves them blank, while the eleven
    // characters of PWM_PWDUTY0 are kept whole and push the colon right.
    const struct {
        const char* name;
        uint32_t value;
        const char* page;
        const char* line;
    } cases[] = {
        {"CKEN", 0x00400001, "0",
         "  CKEN     : 0x00400001 = 00000000 01000000 00000000 00000001  (Page 0)\n"},
        {"GPLR0", 0x80000001, "723",
         "  GPLR0    : 0x80000001 = 10000000 00000000 00000000 00000001  (Page 723)\n"},
        {"PWM_PWDUTY0", 0xFFFFFFFF, "xxx",
         "  PWM_PWDUTY0 : 0xffffffff = 11111111 11111111 11111111 11111111  (Page xxx)\n"},
        {"  LCCR3", 0x0000A5F0, "0",
         "    LCCR3  : 0x0000a5f0 = 00000000 00000000 10100101 11110000  (Page 0)\n"},
        {"", 0, "0", "           : 0x00000000 = 00000000 00000000 00000000 00000000  (Page 0)\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(regBits(c.name, c.value, c.page), c.line) << c.name;
}

TEST(PrintRegBits, EachPieceIsOnePrinterCall) {
    int calls = 0;
    auto counter = [](void* stream, const char*, std::span<const fmt::Arg>) {
        ++*static_cast<int*>(stream);
        return 0;
    };
    // Value 0 still costs 37 calls, because leading zeros are printed too.
    printRegBits(dumpPrinter{counter}, &calls, "X", 0, "0");
    // Head, 32 digits, three separators, tail.
    EXPECT_EQ(calls, 1 + 32 + 3 + 1);
}

} // namespace
