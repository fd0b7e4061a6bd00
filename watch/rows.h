// The rows of the watchers: the watch commands and their settings.
#pragma once

#include "script/command.h"
#include "script/variable.h"
#include "watch/settings.h"
#include "watch/watch.h"

namespace watchRows {

// --- commands
inline constexpr Command wgpio{
    "WGPIO",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { watchGpioLevels(c.numbers[0]); },
    {"<seconds>",
     "Watches the levels of the PXA GPIO pins for the period and prints a line, to the console "
     "and the log, for every pin that changes; IGPIO names the pins to leave out. The period "
     "is counted in units of the coarse clock (0.84 s; the commands call them seconds), at "
     "most 600.",
     "WGPIO 30"}};
// IGPIO holds four words for these pins: pin 120 is bit 120 % 32 = 24 of word 120 / 32 = 3, the
// last one.
inline constexpr Command wpxa27xGpio{
    "WPXA27xGPIO",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { watchPxa27xGpio(c.numbers[0]); },
    {"<seconds>",
     "Watches the PXA27x GPIO pins 0 to 120 (levels, directions and alternate functions) for "
     "the period and reports every change; IGPIO names the pins to leave out. The period is "
     "counted in units of the coarse clock (0.84 s; the commands call them seconds), at most "
     "600.",
     "WPXA27xGPIO 30"}};
// Shares IGPIO with WGPIO and WPXA27xGPIO, so a pin left out for one is left out here too. Pin 84,
// the highest here, is bit 20 of word 2.
inline constexpr Command wpxa26xGpio{
    "WPXA26xGPIO",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { watchPxa26xGpio(c.numbers[0]); },
    {"<seconds>",
     "Watches the PXA26x GPIO pins 0 to 84 (levels, directions and alternate functions) for "
     "the period and reports every change; IGPIO names the pins to leave out. The period is "
     "counted in units of the coarse clock (0.84 s; the commands call them seconds), at most "
     "600.",
     "WPXA26xGPIO 30"}};
// Draws on more ignore settings than the other watches: one mask per ASIC3 bank, one word each for
// the extended GPIOs and the clock enables, and the IGPIO list. They live in the global
// watchSettings, so they stay in force for later watches until changed.
inline constexpr Command wasic3Gpio{
    "WASIC3GPIO",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { watchAsic3Gpio(c.numbers[0]); },
    {"<seconds>",
     "Watches the ASIC3 companion chip's GPIO banks A to D, the board's extended GPIO word, "
     "the PXA clock enables and the PXA GPIO levels for the period and reports every change, "
     "with the line's name where the board is known; IASIC3GPIOA..D, IEGPIO, ICKEN and IGPIO "
     "name what to leave out. The period is counted in units of the coarse clock (0.84 s; the "
     "commands call them seconds), at most 600.",
     "WASIC3GPIO 30"}};
// WatchSettings has no mask for these registers, so a register that changes constantly cannot be
// silenced from here.
inline constexpr Command wasic3Sd{
    "WASIC3SD",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { watchAsic3Sd(c.numbers[0]); },
    {"<seconds>",
     "Watches the 16-bit registers of the ASIC3's SD host block (at ASIC3SDIOBASE) for the "
     "period and reports every change. The period is counted in units of the coarse clock "
     "(0.84 s; the commands call them seconds), at most 600.",
     "WASIC3SD 30"}};
// As with WASIC3SD, no ignore setting applies. A period of 30 units lasts about 30 * 0.84 = 25 s.
inline constexpr Command wasic3Sdio{
    "WASIC3SDIO",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { watchAsic3Sdio(c.numbers[0]); },
    {"<seconds>",
     "Watches the 16-bit registers of the ASIC3's SDIO host block (at ASIC3SDIOBASE) for the "
     "period and reports every change. The period is counted in units of the coarse clock "
     "(0.84 s; the commands call them seconds), at most 600.",
     "WASIC3SDIO 30"}};
// The period counts clock units while the lines come by the second: 10 units are about 8.4 s, so
// the number given is not the number of lines.
inline constexpr Command powermon{
    "POWERMON",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { watchPower(c.numbers[0]); },
    {"<seconds>",
     "Prints the battery and power status once a second for the period, counted in units of "
     "the coarse clock (0.84 s), without an upper limit.",
     "POWERMON 10"}};
// The address is mapped before anything is printed, so one that cannot be mapped gives an alert
// and no begin line. A period of 1000 is cut to 600 units, about 504 s, with a warning. Changes
// are found by comparing samples one tick apart, so a pulse that returns to the old value between
// two samples is missed. The end line reads the register again and can show a value that had no
// change line.
inline constexpr Command wreg{
    "WREG",
    "NN",
    u"Expected <paddr> <timeout>",
    nullptr,
    [](CommandCall& c) { watchReg32(c.numbers[0], c.numbers[1]); },
    {"<paddr> <seconds>",
     "Watches the 32-bit register at the physical address for the period and prints its old "
     "and new value at every change, between a begin and an end line. The period is counted in "
     "units of the coarse clock (0.84 s; the commands call them seconds), at most 600.",
     "WREG 0x41300004 20"}};
// Runs the same loop as WREG with a 16-bit read and four-digit values. The low address bits
// survive the mapping: 0x10000002 is mapped as word 0x10000000 and then read at offset 2.
inline constexpr Command wreg16{
    "WREG16",
    "NN",
    u"Expected <paddr> <timeout>",
    nullptr,
    [](CommandCall& c) { watchReg16(c.numbers[0], c.numbers[1]); },
    {"<paddr> <seconds>",
     "Watches the 16-bit register at the physical address for the period and prints its old "
     "and new value at every change. The period is counted in units of the coarse clock (0.84 "
     "s; the commands call them seconds), at most 600.",
     "WREG16 0x10000000 20"}};
// Runs the same loop with a byte read and two-digit values, so any of the four bytes of a word can
// be watched: 0x40100015 is read at offset 1 of the word 0x40100014.
inline constexpr Command wreg8{
    "WREG8",
    "NN",
    u"Expected <paddr> <timeout>",
    nullptr,
    [](CommandCall& c) { watchReg8(c.numbers[0], c.numbers[1]); },
    {"<paddr> <seconds>",
     "Watches the 8-bit register at the physical address for the period and prints its old and "
     "new value at every change. The period is counted in units of the coarse clock (0.84 s; "
     "the commands call them seconds), at most 600.",
     "WREG8 0x40100014 20"}};
// Changed bits are the XOR of two samples, less the ignored ones. From 5 to 6 the XOR is 3, giving
// a line for bit 0 (now 0) and one for bit 1 (now 1); with bit 0 set in IGPIO, the line for bit 1
// alone remains. The new sample becomes the reference even when all its changes are ignored. IGPIO
// bits count here as register bits, so a list set for WGPIO also hides bits of this register.
inline constexpr Command waddr{
    "WADDR",
    "NN",
    u"Expected <paddr> <timeout>",
    nullptr,
    [](CommandCall& c) { watchBits32(c.numbers[0], c.numbers[1]); },
    {"<paddr> <seconds>",
     "Watches the 32-bit register at the physical address for the period and prints a line for "
     "every bit that changes; the bits set in the first word of IGPIO are left out. The period "
     "is counted in units of the coarse clock (0.84 s; the commands call them seconds), at "
     "most 600.",
     "WADDR 0x40E00000 20"}};
// Shares its loop with WADDR, but its begin and end lines carry no tick count. IGPIO bits 16 and
// up have no effect, as the sample is 16 bits wide.
inline constexpr Command waddr16{
    "WADDR16",
    "NN",
    u"Expected <paddr> <timeout>",
    nullptr,
    [](CommandCall& c) { watchBits16(c.numbers[0], c.numbers[1]); },
    {"<paddr> <seconds>",
     "Watches the 16-bit register at the physical address for the period and prints a line for "
     "every bit that changes; the bits set in the low half of IGPIO's first word are left out. "
     "The period is counted in units of the coarse clock (0.84 s; the commands call them "
     "seconds), at most 600.",
     "WADDR16 0x10000000 20"}};

// --- variables
inline constexpr varEntry ignoredGpios{"IGPIO", "The list of GPIOs to ignore during WGPIO",
                                       bitsetOf(watchSettings.ignoredGpios, 120)};
// The 31 is the highest bit number, as 120 is for IGPIO, and not a count: 31 / 32 + 1 = 1 word,
// the size of the array behind it.
inline constexpr varEntry ignoredEgpios{"IEGPIO", "The list of EGPIOs to ignore",
                                        bitsetOf(watchSettings.ignoredEgpios, 31)};
// A set bit leaves that clock enable out of the WASIC3GPIO report. The number must stay in step
// with the array in WatchSettings if either grows.
inline constexpr varEntry ignoredCken{"ICKEN", "The list of CKEN bits to ignore",
                                      bitsetOf(watchSettings.ignoredCken, 31)};
// Row 0 of ignoredAsic3Gpio is bank A. Its pins are bits 0 to 15, so a mask of 0x8001 leaves out
// pins 0 and 15.
inline constexpr varEntry ignoredAsic3GpioA{
    "IASIC3GPIOA", "The mask of ASIC3 GPIOs (BankA) to ignore during WASIC3GPIO",
    bitsetOf(watchSettings.ignoredAsic3Gpio[0], 15)};
// Row 1 is bank B. Each bank has its own word, so ignoring pin 3 here leaves pin 3 of the other
// banks reported.
inline constexpr varEntry ignoredAsic3GpioB{
    "IASIC3GPIOB", "The mask of ASIC3 GPIOs (BankB) to ignore during WASIC3GPIO",
    bitsetOf(watchSettings.ignoredAsic3Gpio[1], 15)};
// Row 2 is bank C; the row index, not the variable's name, ties the entry to its bank.
inline constexpr varEntry ignoredAsic3GpioC{
    "IASIC3GPIOC", "The mask of ASIC3 GPIOs (BankC) to ignore during WASIC3GPIO",
    bitsetOf(watchSettings.ignoredAsic3Gpio[2], 15)};
// Row 3 is bank D, the last row of the array; a further bank would need a larger array first.
inline constexpr varEntry ignoredAsic3GpioD{
    "IASIC3GPIOD", "The mask of ASIC3 GPIOs (BankD) to ignore during WASIC3GPIO",
    bitsetOf(watchSettings.ignoredAsic3Gpio[3], 15)};

} // namespace watchRows
