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
inline constexpr Command dump{
    "D|UMP",
    "",
    nullptr,
    nullptr,
    dumpCommand,
    {"<dumper>[(<args>)] [<filename>]",
     "Runs a dumper, named in full in any case, with its arguments in parentheses: what it decodes "
     "goes to the console, or into the file in the program's folder, which it replaces. HELP DUMP "
     "lists the dumpers; HELP DUMP <dumper> describes one.",
     "DUMP PXA27xCLOCK \"clocks.txt\""}};
// The handler passes on the first number of the line, and killProcess does the checking: it
// returns without ending anything for 0 or for the program's own identifier, and otherwise gives
// the number to TerminateProcess as a handle. The lambda captures nothing, which lets it stand in
// a constant row like a plain function.
inline constexpr Command kill{
    "KILL",
    "N",
    u"Expected <pid>",
    nullptr,
    [](CommandCall& c) { killProcess(c.numbers[0]); },
    {"<pid>",
     "Ends the process with that identifier at once (DUMP PS lists the processes); the program "
     "does not end its own process.",
     "KILL 0x4E4B1D22"}};

// --- variables
inline constexpr varEntry gplr{"GPLR", "General Purpose I/O Level Register",
                               RwFuncStorage{varGplr, 1}};
// The rows are inline constexpr, so several sources can include this header and still share one
// object for each row.
inline constexpr varEntry gpdr{"GPDR", "General Purpose I/O Direction Register",
                               RwFuncStorage{varGpdr, 1}};
inline constexpr varEntry gafr{"GAFR", "General Purpose I/O Alternate Function Select Register",
                               RwFuncStorage{varGafr, 1}};

// --- dumpers
inline constexpr dumperEntry gpio{"GPIO",
                                  "GPIO machinery state in a human-readable format.",
                                  0,
                                  dumpGpioTable,
                                  {"", "DUMP GPIO"}};
// Has a function of its own, as its output is meant to be included as source text; the example
// therefore sends it to a file, which DUMP replaces if it exists.
inline constexpr dumperEntry gpioSt{"GPIOST",
                                    "GPIO state suitable for include/asm/arch/xxx-init.h",
                                    0,
                                    dumpGpioDefines,
                                    {"", "DUMP GPIOST \"gpio-init.h\""}};
// Runs the same function as the GPIO row, so a change to dumpGpioTable shows under both names.
inline constexpr dumperEntry pxa27xGpio{"PXA27xGPIO",
                                        "PXA27x GPIO machinery state in a human-readable format",
                                        0,
                                        dumpGpioTable,
                                        {"", "DUMP PXA27xGPIO"}};
inline constexpr dumperEntry asic3Gpio{"ASIC3GPIO",
                                       "ASIC3 GPIO machinery state in a human-readable format",
                                       0,
                                       dumpAsic3GpioTable,
                                       {"", "DUMP ASIC3GPIO"}};
// The name is also the beginning of many names below. That causes no clash as long as a dumper has
// to be named in full, as the help of DUMP says.
inline constexpr dumperEntry pxa27x{
    "PXA27x", "PXA27x devices", 0, dumpPxa27xDevices, {"", "DUMP PXA27x \"devices.txt\""}};
// Shares dumpPxa27xDevices with the PXA27x row. The dumper's parameters do not carry the row's
// name, so they give it no way to tell which of the two was asked for.
inline constexpr dumperEntry pxa27xClock{
    "PXA27xCLOCK", "PXA27x CPU clock", 0, dumpPxa27xDevices, {"", "DUMP PXA27xCLOCK"}};
inline constexpr dumperEntry pxa27xLccr{
    "PXA27xLCCR", "PXA27x LCCR", 0, dumpPxa27xLccr, {"", "DUMP PXA27xLCCR"}};
inline constexpr dumperEntry pxa27xCken{
    "PXA27xCKEN", "PXA27x ClockENable", 0, dumpPxa27xCken, {"", "DUMP PXA27xCKEN"}};
inline constexpr dumperEntry pxa27xI2s{
    "PXA27xI2S", "PXA27x I2S", 0, dumpPxa27xI2s, {"", "DUMP PXA27xI2S"}};
inline constexpr dumperEntry pxa27xSsp{
    "PXA27xSSP", "PXA27x SSP", 0, dumpPxa27xSsp, {"", "DUMP PXA27xSSP"}};
inline constexpr dumperEntry pxa27xPwm{
    "PXA27xPWM", "PXA27x PWM", 0, dumpPxa27xPwm, {"", "DUMP PXA27xPWM"}};
inline constexpr dumperEntry pxa27xSerial{
    "PXA27xSERIAL", "PXA27x serial ports", 0, dumpPxa27xSerial, {"", "DUMP PXA27xSERIAL"}};
// Gives the full form. The brief one, dumpPxa27xUsbBrief, returns nothing and takes no arguments,
// so it would not fit this slot.
inline constexpr dumperEntry pxa27xUsb{
    "PXA27xUSB", "PXA27x USB", 0, dumpPxa27xUsb, {"", "DUMP PXA27xUSB"}};
inline constexpr dumperEntry pxa27xDma{
    "PXA27xDMA", "PXA27x DMA", 0, dumpPxa27xDma, {"", "DUMP PXA27xDMA"}};
inline constexpr dumperEntry pxa27xPower{
    "PXA27xPOWER", "PXA27x POWER", 0, dumpPxa27xPower, {"", "DUMP PXA27xPOWER"}};
inline constexpr dumperEntry pxa2xxMemctl{
    "PXA2xxMEMCTL", "PXA2xx MEMCTL", 0, dumpPxa2xxMemctl, {"", "DUMP PXA2xxMEMCTL"}};
inline constexpr dumperEntry pxa26x{"PXA26x", "PXA26x devices", 0, dumpPxa26x, {"", "DUMP PXA26x"}};
inline constexpr dumperEntry asic3{
    "ASIC3", "ASIC3 subsystems state", 0, dumpAsic3, {"", "DUMP ASIC3 \"asic3.txt\""}};
// More than a readout: dumpWinceInfo also asks the system for a memory division of 128 store pages
// and starts the audio output test. If the process snapshot fails, it stops before the frame
// buffer lines and still returns 1.
inline constexpr dumperEntry wince{
    "WINCE", "WINCE information", 0, dumpWinceInfo, {"", "DUMP WINCE"}};
// The same function as WINCE, with the same output and the same side effects.
inline constexpr dumperEntry devices{
    "DEVICES", "Device information", 0, dumpWinceInfo, {"", "DUMP DEVICES"}};
// Prints "devices:" first, then one unlabelled line of 21 numbers starting with the tick count. If
// the power status cannot be read, only the heading appears and the result is 0.
inline constexpr dumperEntry power{
    "POWER", "Device power information", 0, dumpPowerStatus, {"", "DUMP POWER"}};
// The third name for dumpWinceInfo: asking for memory figures also changes the memory division and
// plays the test sound.
inline constexpr dumperEntry memory{
    "MEMORY", "Memory information", 0, dumpWinceInfo, {"", "DUMP MEMORY"}};
// Prints identifiers in hexadecimal without a prefix: a process shown as pid=4e4b1d22 is given to
// KILL as 0x4E4B1D22. Without a snapshot nothing is printed, yet the result is 1.
inline constexpr dumperEntry ps{"PS", "Process information", 0, dumpProcesses, {"", "DUMP PS"}};
inline constexpr dumperEntry modules{
    "MODULES", "Modules information", 0, dumpModules, {"", "DUMP MODULES \"modules.txt\""}};

} // namespace dumperRows
