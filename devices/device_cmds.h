// Small device commands: the notification LEDs (NLEDON, NLEDOFF, NLEDBLINK;
// the vibration motor is usually LED 1) and the backlight (PWRBKL).
#pragma once

#include <cstdint>

// mode: 0 off, 1 on, 2 blinking. The driver's answer is not examined.
void setNotificationLed(uint32_t led, int32_t mode);
// Holds the backlight driver at full power for the given seconds, then
// gives the requirement back.
void holdBacklightPower(uint32_t seconds);
