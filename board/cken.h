// The units whose clocks the clock enable register CKEN switches, bit by bit,
// on the two processor families. The clock dumpers list the bits that have a
// unit; the ASIC3 watcher names every bit it reports a change of.
#pragma once

#include <cstdint>

// Which list of units applies to a handheld's CKEN (a row of the machine
// table says it).
enum class CkenNames : uint8_t {
    Unknown, // not known for this handheld
    Pxa26x,  // the PXA25x and PXA26x
    Pxa27x,
};

constexpr unsigned kCkenBits = 32;

// The unit of CKEN bit `bit` (0..31); nullptr for a bit that switches no
// unit, and for every bit when the list is not known.
const char* ckenUnit(CkenNames names, unsigned bit);

// The name the ASIC3 watcher prints for CKEN bit `bit` (0..31): its unit,
// "dummy<bit>" for a bit without one, "?" for every bit when the list is not
// known.
const char* ckenBitName(CkenNames names, unsigned bit);
