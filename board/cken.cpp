/*
 * Turns a CKEN bit number into a name by indexing a table chosen by processor family. ckenBitName
 * asks ckenUnit first and fills its gaps from a third table, so both agree on which bits have a
 * unit.
 */
#include "board/cken.h"

namespace {

// Bit n of each list is unit n; nullptr marks a bit that switches nothing.
constexpr const char* kPxa26xUnits[kCkenBits] = {
    "PWM0", "PWM1", "AC97", "SSP", "HWUART", "STUART", "FFUART", "BTUART", "I2S",
    "NSSP", "ASSP", "USBC", "MMC", "ICP",    "I2C",    nullptr,  "LCD",
};

// The 25 names cover bits 0 to 24; the entries left out, 25 to 31, are nullptr.
constexpr const char* kPxa27xUnits[kCkenBits] = {
    "PWM0",  "PWM1", "AC97", "SSP2",   "SSP3",   "STUART", "FFUART", "BTUART", "I2S",
    "OSTIM", "USBH", "USBC", "MMC",    "ICP",    "I2C",    "PWI2C",  "LCD",    "MSL",
    "USIM",  "KEYB", "SRAM", "MSTICK", "MEMCLK", "SSP1",   "QCIF",
};

constexpr const char* kUnassigned[kCkenBits] = {
    "dummy0",  "dummy1",  "dummy2",  "dummy3",  "dummy4",  "dummy5",  "dummy6",  "dummy7",
    "dummy8",  "dummy9",  "dummy10", "dummy11", "dummy12", "dummy13", "dummy14", "dummy15",
    "dummy16", "dummy17", "dummy18", "dummy19", "dummy20", "dummy21", "dummy22", "dummy23",
    "dummy24", "dummy25", "dummy26", "dummy27", "dummy28", "dummy29", "dummy30", "dummy31"};

} // namespace

const char* ckenUnit(CkenNames names, unsigned bit) {
    if (bit >= kCkenBits) return nullptr;
    switch (names) {
    case CkenNames::Pxa26x: return kPxa26xUnits[bit];
    case CkenNames::Pxa27x: return kPxa27xUnits[bit];
    case CkenNames::Unknown: break;
    }
    return nullptr;
}

// Unknown is tested first because ckenUnit returns nullptr for it as well, which would otherwise
// print as a dummy name. Pxa26x bit 15 gives "dummy15".
const char* ckenBitName(CkenNames names, unsigned bit) {
    if (names == CkenNames::Unknown || bit >= kCkenBits) return "?";
    const char* unit = ckenUnit(names, bit);
    return unit ? unit : kUnassigned[bit];
}
