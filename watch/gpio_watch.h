// The pieces of the PXA GPIO watchers that do not touch the hardware.
#pragma once

#include <cstdint>

#include "watch/watch_frame.h"

// The GPIO register layout a watcher samples: level and direction banks of
// 32 GPIOs (banks 0..2 consecutive, bank 3 at its own address) and
// alternate-function words of 16 GPIOs.
struct PxaGpioLayout {
    unsigned banks;       // 4 on the PXA27x, 3 on the PXA26x
    uint32_t lastGpio;    // highest GPIO reported for levels and directions
    unsigned gafrWords;   // alternate-function words sampled
    uint32_t lastAltGpio; // highest GPIO reported for alternate functions
};

constexpr PxaGpioLayout kPxa27xGpio{4, 120, 8, 83};
constexpr PxaGpioLayout kPxa26xGpio{3, 84, 6, 84};

// For a bank word that moved from old to now: emit(gpio, newBit) for each
// changed bit not set in ignore, lowest first, whose GPIO number
// 32 * bank + bit is at most lastGpio.
template <class Emit>
void bankChanges(unsigned bank, uint32_t old, uint32_t now, uint32_t ignore, uint32_t lastGpio,
                 Emit&& emit) {
    forEachSetBit((old ^ now) & ~ignore, [&](unsigned bit) {
        const uint32_t gpio = 32 * bank + bit;
        if (gpio <= lastGpio) emit(gpio, now >> bit & 1);
    });
}

// For an alternate-function word (16 two-bit fields) that moved from old to
// now: emit(gpio, newFunction) for each changed field, lowest first, whose
// GPIO number 16 * word + field is at most lastGpio.
template <class Emit>
void altFunctionChanges(unsigned word, uint32_t old, uint32_t now, uint32_t lastGpio, Emit&& emit) {
    const uint32_t x = old ^ now;
    for (unsigned f = 0; f < 16; ++f) {
        const uint32_t gpio = 16 * word + f;
        if ((x >> (2 * f) & 3) != 0 && gpio <= lastGpio) emit(gpio, now >> (2 * f) & 3);
    }
}
