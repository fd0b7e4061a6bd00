// The rows of the device tests and small device commands.
#pragma once

#include "devices/device_cmds.h"
#include "devices/gsm.h"
#include "script/command.h"

namespace devicesRows {

// The three LED rows differ in the mode they hand to setNotificationLed: 1 here, 0 for NLEDOFF, 2
// for NLEDBLINK. The driver's result is dropped on the way, so a number without an LED behind it
// gives no message from here.
inline constexpr Command nledOn{
    "NLEDON",
    "N",
    u"Expected <lednum>",
    nullptr,
    [](CommandCall& c) { setNotificationLed(c.numbers[0], 1); },
    {"<lednum>",
     "Switches the notification LED with that number on (on most handhelds LED 1 is the "
     "vibration motor).",
     "NLEDON 0"}};
inline constexpr Command nledOff{
    "NLEDOFF",
    "N",
    u"Expected <lednum>",
    nullptr,
    [](CommandCall& c) { setNotificationLed(c.numbers[0], 0); },
    {"<lednum>", "Switches the notification LED with that number off.", "NLEDOFF 0"}};
inline constexpr Command nledBlink{
    "NLEDBLINK",
    "N",
    u"Expected <lednum>",
    nullptr,
    [](CommandCall& c) { setNotificationLed(c.numbers[0], 2); },
    {"<lednum>", "Lets the notification LED with that number blink.", "NLEDBLINK 0"}};
// Keeps the calling thread until the time is up or the command is stopped: 5 becomes a sleep of
// 5000 ms. On a stop the requirement is released before CommandStopped is thrown.
inline constexpr Command pwrbkl{
    "PWRBKL",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { holdBacklightPower(c.numbers[0]); },
    {"<seconds>",
     "Holds the backlight driver (BKL1:) at full power for that many seconds, then gives the "
     "requirement back.",
     "PWRBKL 5"}};
// Success or failure shows in the console lines only, since testGsmCommand returns nothing.
inline constexpr Command tstgsm{
    "TSTGSM",
    "",
    nullptr,
    nullptr,
    [](CommandCall&) { testGsmCommand(); },
    {"",
     "Checks that the GSM modem can be reached: opens and configures its serial port, opens "
     "the radio interface driver and closes both again, one line per step. Nothing is sent to "
     "the modem.",
     "TSTGSM"}};

} // namespace devicesRows
