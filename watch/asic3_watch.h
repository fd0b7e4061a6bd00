// Addressing of the ASIC3 watchers and the board tables of WASIC3GPIO.
#pragma once

#include <cstdint>

// Byte offset from the mapped ASIC3GPIOBASE of GPIO register reg of bank
// (0..3 for A..D), reg given for a bus shift of 2: with s = 2 - bus shift,
// ((0x100 >> s) * bank + (reg >> s)) rounded down to an even number (the
// registers are read as halfwords).
uint32_t asic3GpioOffset(uint32_t busShift, unsigned bank, uint32_t reg);

// Byte offset from the mapped ASIC3SDIOBASE of the SD or SDIO register with
// table offset o in the block at blockBase (0x1000 SD, 0x1200 SDIO):
// 2 * ((o + blockBase) >> (s + 1)); and the offset the watchers show for it,
// (o + blockBase) >> s.
uint32_t asic3SdOffset(uint32_t busShift, uint32_t o, uint32_t blockBase);
uint32_t asic3SdShownOffset(uint32_t busShift, uint32_t o, uint32_t blockBase);

// What WASIC3GPIO knows about a board, chosen by the detected machine type.
struct Asic3Board {
    const char* const* gpioNames; // 64 names, bank A bit 0 first
    bool hasEgpio;
    uint32_t egpioAddress;        // physical
    const char* const* ckenNames; // 32 names, bit 0 first
};
const Asic3Board& asic3BoardFor(uint32_t machineType);
