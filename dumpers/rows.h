// The rows of the dumpers: the DUMP command, the GPIO variables and the
// hardware dumpers.
#pragma once

#include "dumpers/dump_command.h"
#include "dumpers/hw_dumpers.h"
#include "dumpers/sysinfo.h"
#include "script/command.h"
#include "script/dumper.h"
#include "script/variable.h"

namespace dumperRows {

// --- commands
inline constexpr Command dump{"D|UMP", "", nullptr, nullptr, dumpCommand};
inline constexpr Command kill{"KILL", "N", u"Expected <pid>", nullptr,
                              [](CommandCall& c) { killProcess(c.numbers[0]); }};

// --- variables
inline constexpr varEntry gplr{"GPLR", "General Purpose I/O Level Register",
                               RwFuncStorage{varGplr, 1}};
inline constexpr varEntry gpdr{"GPDR", "General Purpose I/O Direction Register",
                               RwFuncStorage{varGpdr, 1}};
inline constexpr varEntry gafr{"GAFR", "General Purpose I/O Alternate Function Select Register",
                               RwFuncStorage{varGafr, 1}};

// --- dumpers
inline constexpr dumperEntry gpio{"GPIO", "GPIO machinery state in a human-readable format.", 0,
                                  dumpGpioTable};
inline constexpr dumperEntry gpioSt{"GPIOST", "GPIO state suitable for include/asm/arch/xxx-init.h",
                                    0, dumpGpioDefines};
inline constexpr dumperEntry pxa27xGpio{
    "PXA27xGPIO", "PXA27x GPIO machinery state in a human-readable format", 0, dumpGpioTable};
inline constexpr dumperEntry asic3Gpio{
    "ASIC3GPIO", "ASIC3 GPIO machinery state in a human-readable format", 0, dumpAsic3GpioTable};
inline constexpr dumperEntry pxa27x{"PXA27x", "PXA27x devices", 0, dumpPxa27xDevices};
inline constexpr dumperEntry pxa27xClock{"PXA27xCLOCK", "PXA27x CPU clock", 0, dumpPxa27xDevices};
inline constexpr dumperEntry pxa27xLccr{"PXA27xLCCR", "PXA27x LCCR", 0, dumpPxa27xLccr};
inline constexpr dumperEntry pxa27xCken{"PXA27xCKEN", "PXA27x ClockENable", 0, dumpPxa27xCken};
inline constexpr dumperEntry pxa27xI2s{"PXA27xI2S", "PXA27x I2S", 0, dumpPxa27xI2s};
inline constexpr dumperEntry pxa27xSsp{"PXA27xSSP", "PXA27x SSP", 0, dumpPxa27xSsp};
inline constexpr dumperEntry pxa27xPwm{"PXA27xPWM", "PXA27x PWM", 0, dumpPxa27xPwm};
inline constexpr dumperEntry pxa27xSerial{"PXA27xSERIAL", "PXA27x serial ports", 0,
                                          dumpPxa27xSerial};
inline constexpr dumperEntry pxa27xUsb{"PXA27xUSB", "PXA27x USB", 0, dumpPxa27xUsb};
inline constexpr dumperEntry pxa27xDma{"PXA27xDMA", "PXA27x DMA", 0, dumpPxa27xDma};
inline constexpr dumperEntry pxa27xPower{"PXA27xPOWER", "PXA27x POWER", 0, dumpPxa27xPower};
inline constexpr dumperEntry pxa2xxMemctl{"PXA2xxMEMCTL", "PXA2xx MEMCTL", 0, dumpPxa2xxMemctl};
inline constexpr dumperEntry pxa26x{"PXA26x", "PXA26x devices", 0, dumpPxa26x};
inline constexpr dumperEntry asic3{"ASIC3", "ASIC3 subsystems state", 0, dumpAsic3};
inline constexpr dumperEntry wince{"WINCE", "WINCE information", 0, dumpWinceInfo};
inline constexpr dumperEntry devices{"DEVICES", "Device information", 0, dumpWinceInfo};
inline constexpr dumperEntry power{"POWER", "Device power information", 0, dumpPowerStatus};
inline constexpr dumperEntry memory{"MEMORY", "Memory information", 0, dumpWinceInfo};
inline constexpr dumperEntry ps{"PS", "Process information", 0, dumpProcesses};
inline constexpr dumperEntry modules{"MODULES", "Modules information", 0, dumpModules};

} // namespace dumperRows
