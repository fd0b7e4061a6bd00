// The rows of the watchers: the watch commands and their settings.
#pragma once

#include "script/command.h"
#include "script/variable.h"
#include "watch/settings.h"
#include "watch/watch.h"

namespace watchRows {

// --- commands
inline constexpr Command wgpio{"WGPIO", "N", u"Expected <seconds>", nullptr,
                               [](CommandCall& c) { watchGpioLevels(c.numbers[0]); }};
inline constexpr Command wpxa27xGpio{"WPXA27xGPIO", "N", u"Expected <seconds>", nullptr,
                                     [](CommandCall& c) { watchPxa27xGpio(c.numbers[0]); }};
inline constexpr Command wpxa26xGpio{"WPXA26xGPIO", "N", u"Expected <seconds>", nullptr,
                                     [](CommandCall& c) { watchPxa26xGpio(c.numbers[0]); }};
inline constexpr Command wasic3Gpio{"WASIC3GPIO", "N", u"Expected <seconds>", nullptr,
                                    [](CommandCall& c) { watchAsic3Gpio(c.numbers[0]); }};
inline constexpr Command wasic3Sd{"WASIC3SD", "N", u"Expected <seconds>", nullptr,
                                  [](CommandCall& c) { watchAsic3Sd(c.numbers[0]); }};
inline constexpr Command wasic3Sdio{"WASIC3SDIO", "N", u"Expected <seconds>", nullptr,
                                    [](CommandCall& c) { watchAsic3Sdio(c.numbers[0]); }};
inline constexpr Command powermon{"POWERMON", "N", u"Expected <seconds>", nullptr,
                                  [](CommandCall& c) { watchPower(c.numbers[0]); }};
inline constexpr Command wreg{"WREG", "NN", u"Expected <paddr> <timeout>", nullptr,
                              [](CommandCall& c) { watchReg32(c.numbers[0], c.numbers[1]); }};
inline constexpr Command wreg16{"WREG16", "NN", u"Expected <paddr> <timeout>", nullptr,
                                [](CommandCall& c) { watchReg16(c.numbers[0], c.numbers[1]); }};
inline constexpr Command wreg8{"WREG8", "NN", u"Expected <paddr> <timeout>", nullptr,
                               [](CommandCall& c) { watchReg8(c.numbers[0], c.numbers[1]); }};
inline constexpr Command waddr{"WADDR", "NN", u"Expected <paddr> <timeout>", nullptr,
                               [](CommandCall& c) { watchBits32(c.numbers[0], c.numbers[1]); }};
inline constexpr Command waddr16{"WADDR16", "NN", u"Expected <paddr> <timeout>", nullptr,
                                 [](CommandCall& c) { watchBits16(c.numbers[0], c.numbers[1]); }};

// --- variables
inline constexpr varEntry ignoredGpios{"IGPIO", "The list of GPIOs to ignore during WGPIO",
                                       bitsetOf(watchSettings.ignoredGpios, 120)};
inline constexpr varEntry ignoredEgpios{"IEGPIO", "The list of EGPIOs to ignore",
                                        bitsetOf(watchSettings.ignoredEgpios, 31)};
inline constexpr varEntry ignoredCken{"ICKEN", "The list of CKEN bits to ignore",
                                      bitsetOf(watchSettings.ignoredCken, 31)};
inline constexpr varEntry ignoredAsic3GpioA{
    "IASIC3GPIOA", "The mask of ASIC3 GPIOs (BankA) to ignore during WASIC3GPIO",
    bitsetOf(watchSettings.ignoredAsic3Gpio[0], 15)};
inline constexpr varEntry ignoredAsic3GpioB{
    "IASIC3GPIOB", "The mask of ASIC3 GPIOs (BankB) to ignore during WASIC3GPIO",
    bitsetOf(watchSettings.ignoredAsic3Gpio[1], 15)};
inline constexpr varEntry ignoredAsic3GpioC{
    "IASIC3GPIOC", "The mask of ASIC3 GPIOs (BankC) to ignore during WASIC3GPIO",
    bitsetOf(watchSettings.ignoredAsic3Gpio[2], 15)};
inline constexpr varEntry ignoredAsic3GpioD{
    "IASIC3GPIOD", "The mask of ASIC3 GPIOs (BankD) to ignore during WASIC3GPIO",
    bitsetOf(watchSettings.ignoredAsic3Gpio[3], 15)};

} // namespace watchRows
