// Where the ASIC3 companion chip's registers lie on a board's bus. The
// chip's registers are 16 bits wide and the register map
// (platform/regs/asic3.h) gives their offsets for a bus shift of 2, one
// register per 32-bit word; a board whose bus has shift s puts register r at
// r >> (2 - s) from the chip's base. The dumpers and the watchers all address
// the chip through these.
#pragma once

#include <cstdint>

// Byte offset on the bus of the chip register at offset (given for a bus
// shift of 2). With s = 2 - busShift worked out in 64 bits (busShift is a
// 32-bit value typed by the user, taken as signed), the offset is shifted
// right by s (arithmetically) or left by -s, by at most 31 places either way.
uint32_t asic3BusOffset(uint32_t busShift, uint32_t offset);

// Physical address of the chip register at offset, from ASIC3GPIOBASE and
// ASIC3BUSSHIFT.
uint32_t asic3RegAddress(uint32_t offset);

// Byte offset from ASIC3GPIOBASE of GPIO register reg of bank (0..3 for
// A..D): ((0x100 >> s) * bank + (reg >> s)), rounded down to an even number
// (the registers are read as halfwords).
uint32_t asic3GpioOffset(uint32_t busShift, unsigned bank, uint32_t reg);

// Byte offset from ASIC3SDIOBASE of the SD or SDIO register with table
// offset o in the block at blockBase (0x1000 SD, 0x1200 SDIO):
// 2 * ((o + blockBase) >> (s + 1)); and the offset the watchers show for it,
// (o + blockBase) >> s.
uint32_t asic3SdOffset(uint32_t busShift, uint32_t o, uint32_t blockBase);
uint32_t asic3SdShownOffset(uint32_t busShift, uint32_t o, uint32_t blockBase);
