// The hardware dumpers of the PXA2xx processors and the ASIC3 companion
// chip, the GPIO accessors they share with the command language, and the
// small helpers every register dumper uses.
#pragma once

#include <cstdint>

#include "board/cken.h"
#include "dumpers/dumpers.h"

// --- helpers ------------------------------------------------------------------------

// Device address of the register block at physical address pa, or 0 after
// printing "<block>: cannot map physical address <pa>" when physMap cannot
// reach it.
uint32_t mapBlock(dumpPrinter printer, void* stream, const char* block, uint32_t pa);
// printRegBits of the 32-bit register at device address va.
void printReg(dumpPrinter printer, void* stream, const char* name, uint32_t va, const char* page);
// One bit of the 32-bit register at va, read now.
bool regBit(uint32_t va, unsigned bit);
// Bits low..low+width-1 (width below 32) of the 32-bit register at va, read now.
uint32_t regField(uint32_t va, unsigned low, unsigned width);
// "  - <unit padded to 6>:                      on|off\n" for each bit of the
// clock enable register at ckenVa that switches a unit of the list.
void printCkenUnits(dumpPrinter printer, void* stream, uint32_t ckenVa, CkenNames names);

// --- PXA GPIO -----------------------------------------------------------------------

uint32_t gpioGetLevel(uint32_t n);               // 0..120; else 0xFFFFFFFF
uint32_t gpioGetDirection(uint32_t n);           // 0..120; else 0
uint32_t gpioGetAltFunction(uint32_t n);         // 0..120; else 0xFFFFFFFF
uint32_t gpioGetSleepState(uint32_t n);          // 0..120; else 0xFFFFFFFF
void gpioSetLevel(uint32_t n, bool high);        // 0..95
void gpioSetDirection(uint32_t n, bool out);     // 0..95
void gpioSetAltFunction(uint32_t n, uint32_t f); // 0..96

// The GPLR, GPDR and GAFR variables: one GPIO's level, direction and
// alternate function.
uint32_t varGplr(bool write, const uint32_t* args, uint32_t value);
uint32_t varGpdr(bool write, const uint32_t* args, uint32_t value);
uint32_t varGafr(bool write, const uint32_t* args, uint32_t value);

int32_t dumpGpioTable(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpGpioDefines(dumpPrinter printer, void* stream, const uint32_t* args);

// --- PXA27x peripherals ---------------------------------------------------------------

int32_t dumpPxa27xCken(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpPxa27xI2s(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpPxa27xSsp(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpPxa27xPwm(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpPxa27xSerial(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpPxa27xDma(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpPxa27xPower(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpPxa2xxMemctl(dumpPrinter printer, void* stream, const uint32_t* args);

// Clocks, LCD controller and the device overview.
void pxa27xClockInfo(dumpPrinter printer, void* stream);
void dumpLcdFrameRegs(dumpPrinter printer, void* stream);
int32_t dumpPxa27xLccr(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpPxa27xDevices(dumpPrinter printer, void* stream, const uint32_t* args);

// USB host, device controller and OTG output configuration.
int32_t dumpPxa27xUsb(dumpPrinter printer, void* stream, const uint32_t* args);
void dumpPxa27xUsbBrief(dumpPrinter printer, void* stream);

// --- PXA26x -----------------------------------------------------------------------------

int32_t dumpPxa26x(dumpPrinter printer, void* stream, const uint32_t* args);

// --- ASIC3 ------------------------------------------------------------------------------

int32_t dumpAsic3GpioTable(dumpPrinter printer, void* stream, const uint32_t* args);
int32_t dumpAsic3(dumpPrinter printer, void* stream, const uint32_t* args);
