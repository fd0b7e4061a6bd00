// The settings of the watchers: the GPIOs, extended GPIOs, clock enables and
// ASIC3 GPIOs whose changes are not reported.
#pragma once

#include <cstdint>

struct WatchSettings {
    uint32_t ignoredGpios[120 / 32 + 1] = {}; // IGPIO: bit per GPIO, 0..120
    uint32_t ignoredEgpios[1] = {};           // IEGPIO
    uint32_t ignoredCken[1] = {};             // ICKEN: bit per CKEN bit
    uint32_t ignoredAsic3Gpio[4][1] = {};     // IASIC3GPIOA..D: bit per GPIO of banks A..D
};

extern WatchSettings watchSettings;
