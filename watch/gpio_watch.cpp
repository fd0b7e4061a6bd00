// WGPIO, WPXA27xGPIO and WPXA26xGPIO: the PXA GPIO levels, directions and
// alternate functions, sampled once per tick, one line per change, to the
// console and to the log.
#include <cstdint>

#include "output/output.h"
#include "platform/devmem.h"
#include "platform/regs/gpio.h"
#include "watch/gpio_watch.h"
#include "watch/settings.h"
#include "watch/watch.h"
#include "watch/watch_frame.h"

namespace {

// Banks 0..2 of a group are consecutive words from the bank-0 register;
// bank 3 lives at +0x100.
using pxa::GPDR0, pxa::GPDR3, pxa::GPLR0, pxa::GPLR3, pxa::gpio::BANK_STRIDE;
// GAFR0_L, GAFR0_U, ... GAFR3_U.
constexpr uint32_t GAFR0_L = pxa::GAFR(0);
using pxa::gpio::GAFR_STRIDE;

// One register group (GPLR or GPDR) as a watcher reads it.
struct BankGroup {
    uint32_t base0, base3;
    const char16_t* line; // "GPLR[%d] changed to %d"

    // The group's bank words now; false (alert raised) when it cannot be mapped.
    bool read(const PxaGpioLayout& layout, uint32_t (&words)[4]) const {
        const uint32_t v0 = watchMap(base0);
        if (!v0) return false;
        uint32_t v3 = 0;
        if (layout.banks > 3 && !(v3 = watchMap(base3))) return false;
        for (unsigned k = 0; k < layout.banks; ++k)
            words[k] = dev::read32(k < 3 ? v0 + BANK_STRIDE * k : v3);
        return true;
    }
};

constexpr BankGroup kLevels{GPLR0, GPLR3, u"GPLR[%d] changed to %d"};
constexpr BankGroup kDirections{GPDR0, GPDR3, u"GPDR[%d] changed to %d"};

void report(const char16_t* line, uint32_t gpio, uint32_t value) {
    conPrintf(line, gpio, value);
    logAppend(line, gpio, value);
}

// The snapshot of one group and its pass: the group is mapped again, each
// bank compared, the changes not ignored by IGPIO reported, and every bank
// that moved stored (ignored bits included).
struct BankWatch {
    const BankGroup& group;
    uint32_t words[4] = {0, 0, 0, 0};

    bool pass(const PxaGpioLayout& layout, const uint32_t* ignore) {
        uint32_t now[4] = {0, 0, 0, 0};
        if (!group.read(layout, now)) return false;
        for (unsigned k = 0; k < layout.banks; ++k) {
            if (now[k] == words[k]) continue;
            bankChanges(k, words[k], now[k], ignore[k], layout.lastGpio,
                        [&](uint32_t gpio, uint32_t bit) { report(group.line, gpio, bit); });
            words[k] = now[k];
        }
        return true;
    }
};

struct AltFunctionWatch {
    uint32_t words[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    bool read(const PxaGpioLayout& layout, uint32_t (&out)[8]) const {
        const uint32_t v = watchMap(GAFR0_L);
        if (!v) return false;
        for (unsigned i = 0; i < layout.gafrWords; ++i)
            out[i] = dev::read32(v + GAFR_STRIDE * i);
        return true;
    }
    bool pass(const PxaGpioLayout& layout) {
        uint32_t now[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        if (!read(layout, now)) return false;
        for (unsigned i = 0; i < layout.gafrWords; ++i) {
            if (now[i] == words[i]) continue;
            altFunctionChanges(
                i, words[i], now[i], layout.lastAltGpio,
                [](uint32_t gpio, uint32_t f) { report(u"GAFR[%d] changed to %d", gpio, f); });
            words[i] = now[i];
        }
        return true;
    }
};

void watchLevels(const PxaGpioLayout& layout, uint32_t seconds) {
    const uint32_t period = trimWatchPeriod(seconds);
    WatchPeriod watch(period);
    BankWatch levels{kLevels};
    if (!kLevels.read(layout, levels.words)) return;
    const uint32_t* ignore = watchSettings.ignoredGpios;
    watch.run([&] { return levels.pass(layout, ignore); });
}

void watchPins(const PxaGpioLayout& layout, uint32_t seconds) {
    const uint32_t period = trimWatchPeriod(seconds);
    WatchPeriod watch(period);
    BankWatch levels{kLevels}, directions{kDirections};
    AltFunctionWatch functions;
    if (!kLevels.read(layout, levels.words) || !kDirections.read(layout, directions.words) ||
        !functions.read(layout, functions.words))
        return;
    const uint32_t* ignore = watchSettings.ignoredGpios;
    watch.run([&] {
        return levels.pass(layout, ignore) && directions.pass(layout, ignore) &&
               functions.pass(layout);
    });
}

} // namespace

void watchGpioLevels(uint32_t seconds) {
    watchLevels(kPxa27xGpio, seconds);
}

void watchPxa27xGpio(uint32_t seconds) {
    watchPins(kPxa27xGpio, seconds);
}

void watchPxa26xGpio(uint32_t seconds) {
    watchPins(kPxa26xGpio, seconds);
}
