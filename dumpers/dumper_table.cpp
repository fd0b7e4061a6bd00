// The dumper table: every dumper DUMP can run, in the order DUMP searches
// them and HELP DUMP lists them. Rows that share a routine are aliases.
#include "dumpers/dumpers.h"

#include "dumpers/hw_dumpers.h"
#include "memory/coproc.h"
#include "memory/translate.h"

const dumperEntry dumperTable[] = {
    {"GPIO", "GPIO machinery state in a human-readable format.", 0, dumpGpioTable},
    {"GPIOST", "GPIO state suitable for include/asm/arch/xxx-init.h", 0, dumpGpioDefines},
    {"CP", "Value of 16 coprocessor registers (arg = coproc number)", 1, dumpCp},
    {"MMU", "Virtual memory map (4Gb address space).", 0, dumpMmu},
    {"PXA27xGPIO", "PXA27x GPIO machinery state in a human-readable format", 0, dumpGpioTable},
    {"ASIC3GPIO", "ASIC3 GPIO machinery state in a human-readable format", 0, dumpAsic3GpioTable},
    {"PXA27x", "PXA27x devices", 0, dumpPxa27xDevices},
    {"PXA27xCLOCK", "PXA27x CPU clock", 0, dumpPxa27xDevices},
    {"PXA27xLCCR", "PXA27x LCCR", 0, dumpPxa27xLccr},
    {"PXA27xCKEN", "PXA27x ClockENable", 0, dumpPxa27xCken},
    {"PXA27xI2S", "PXA27x I2S", 0, dumpPxa27xI2s},
    {"PXA27xSSP", "PXA27x SSP", 0, dumpPxa27xSsp},
    {"PXA27xPWM", "PXA27x PWM", 0, dumpPxa27xPwm},
    {"PXA27xSERIAL", "PXA27x serial ports", 0, dumpPxa27xSerial},
    {"PXA27xUSB", "PXA27x USB", 0, dumpPxa27xUsb},
    {"PXA27xDMA", "PXA27x DMA", 0, dumpPxa27xDma},
    {"PXA27xPOWER", "PXA27x POWER", 0, dumpPxa27xPower},
    {"PXA2xxMEMCTL", "PXA2xx MEMCTL", 0, dumpPxa2xxMemctl},
    {"PXA26x", "PXA26x devices", 0, dumpPxa26x},
    {"ASIC3", "ASIC3 subsystems state", 0, dumpAsic3},
    // 21 WINCE: dumpWinceInfo
    // 22 DEVICES: dumpWinceInfo, as row 21
    // 23 POWER: dumpPowerStatus
    // 24 MEMORY: dumpWinceInfo, as row 21
    // 25 PS: dumpProcesses
    // 26 MODULES: dumpModules
};

const size_t dumperCount = sizeof dumperTable / sizeof dumperTable[0];
