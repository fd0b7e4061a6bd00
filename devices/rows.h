// The rows of the device tests and small device commands.
#pragma once

#include "devices/device_cmds.h"
#include "devices/gsm.h"
#include "script/command.h"

namespace devicesRows {

inline constexpr Command nledOn{"NLEDON", "N", u"Expected <lednum>", nullptr,
                                [](CommandCall& c) { setNotificationLed(c.numbers[0], 1); }};
inline constexpr Command nledOff{"NLEDOFF", "N", u"Expected <lednum>", nullptr,
                                 [](CommandCall& c) { setNotificationLed(c.numbers[0], 0); }};
inline constexpr Command nledBlink{"NLEDBLINK", "N", u"Expected <lednum>", nullptr,
                                   [](CommandCall& c) { setNotificationLed(c.numbers[0], 2); }};
inline constexpr Command pwrbkl{"PWRBKL", "N", u"Expected <seconds>", nullptr,
                                [](CommandCall& c) { holdBacklightPower(c.numbers[0]); }};
inline constexpr Command tstgsm{"TSTGSM", "", nullptr, nullptr,
                                [](CommandCall&) { testGsmCommand(); }};

} // namespace devicesRows
