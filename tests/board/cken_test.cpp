// The units of the clock enable register, as the clock dumpers list them and
// the ASIC3 watcher names them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/cken.h"

namespace {

// Compares the unit names of the clock enable register with full lists and with single bits. This
// helper walks the bits upward and keeps each one ckenUnit names as a string such as "3 SSP2", so
// number, name and order are checked in a single comparison. The last test goes through
// ckenBitName instead, which returns text even for a bit without a unit.
std::vector<std::string> units(CkenNames names) {
    std::vector<std::string> out;
    for (unsigned bit = 0; bit < kCkenBits; bit++)
        if (const char* unit = ckenUnit(names, bit))
            out.push_back(std::to_string(bit) + " " + unit);
    return out;
}

TEST(CkenNames, Pxa27xUnits) {
    EXPECT_EQ(units(CkenNames::Pxa27x),
              (std::vector<std::string>{
                  "0 PWM0",    "1 PWM1",    "2 AC97",  "3 SSP2",  "4 SSP3",  "5 STUART", "6 FFUART",
                  "7 BTUART",  "8 I2S",     "9 OSTIM", "10 USBH", "11 USBC", "12 MMC",   "13 ICP",
                  "14 I2C",    "15 PWI2C",  "16 LCD",  "17 MSL",  "18 USIM", "19 KEYB",  "20 SRAM",
                  "21 MSTICK", "22 MEMCLK", "23 SSP1", "24 QCIF"}));
}

TEST(CkenNames, Pxa26xUnits) {
    // ckenUnit returns null for bit 15 here, so the list goes from "14 I2C" straight to "16 LCD".
    // The number in each string is what shows such a gap.
    EXPECT_EQ(
        units(CkenNames::Pxa26x),
        (std::vector<std::string>{"0 PWM0", "1 PWM1", "2 AC97", "3 SSP", "4 HWUART", "5 STUART",
                                  "6 FFUART", "7 BTUART", "8 I2S", "9 NSSP", "10 ASSP", "11 USBC",
                                  "12 MMC", "13 ICP", "14 I2C", "16 LCD"}));
}

TEST(CkenNames, UnknownListHasNoUnits) {
    EXPECT_EQ(units(CkenNames::Unknown), std::vector<std::string>{});
}

TEST(CkenNames, WatcherNamesEveryBit) {
    // In a known list a bit without a unit becomes "dummy" and its number, as bit 15 of Pxa26x
    // does. The Unknown list and bit 32 give "?".
    const struct {
        CkenNames names;
        unsigned bit;
        const char* name;
    } cases[] = {
        {CkenNames::Pxa27x, 3, "SSP2"},     {CkenNames::Pxa27x, 24, "QCIF"},
        {CkenNames::Pxa27x, 25, "dummy25"}, {CkenNames::Pxa27x, 31, "dummy31"},
        {CkenNames::Pxa26x, 3, "SSP"},      {CkenNames::Pxa26x, 15, "dummy15"},
        {CkenNames::Pxa26x, 16, "LCD"},     {CkenNames::Pxa26x, 17, "dummy17"},
        {CkenNames::Unknown, 0, "?"},       {CkenNames::Unknown, 31, "?"},
        {CkenNames::Pxa27x, 32, "?"}, // beyond the register
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ckenBitName(c.names, c.bit), c.name) << int(c.names) << " " << c.bit;
}

} // namespace
