/*
 * Turns pin levels and register writes into latched edges and interrupt sources. A bus write or an
 * external pin change notes the bank's levels, alters the bank, then compares old with new to
 * latch edges, and the sources are derived again from those latches. Offsets are first reduced to
 * a bank and the matching bank 0 register, so one switch serves all banks.
 */
#include "sim/hw/devices/gpio.h"

#include "platform/regs/gpio.h"
#include "platform/regs/irq.h"
#include "sim/hw/devices/irq.h"

namespace sim {

using namespace pxa::gpio;

Gpio::Gpio(IntController& icu, bool pxa27x)
    : icu_(icu), pxa27x_(pxa27x), banks_(pxa27x ? 4 : 3), count_(pxa27x ? COUNT_27X : COUNT_26X) {
    Gpio::reset();
}

void Gpio::reset() {
    // Every pin an input with edge detection off; the external levels stay.
    for (Bank& b : bank_) {
        // Cleared directly and not through changed(), so an output that falls back to its external
        // level latches no edge.
        b.latch = b.gpdr = b.grer = b.gfer = b.gedr = 0;
    }
    for (uint32_t& g : gafr_)
        g = 0;
    updateSources();
}

uint32_t Gpio::validBits(unsigned b) const {
    if (b >= banks_) return 0;
    const unsigned first = b * 32;
    // Bank 2 of an 85-pin chip has 85 - 64 = 21 pins left, which gives 0x1FFFFF. A full bank is
    // handled apart because shifting a 32-bit value by 32 is undefined.
    const unsigned n = count_ - first;
    return n >= 32 ? 0xFFFFFFFF : (1u << n) - 1;
}

void Gpio::setPin(unsigned n, bool level) {
    if (n >= count_) return;
    Bank& b = bank_[n / 32];
    const uint32_t old = b.gplr();
    const uint32_t bit = 1u << (n % 32);
    b.pins = level ? b.pins | bit : b.pins & ~bit;
    changed(n / 32, old);
}

bool Gpio::level(unsigned n) const {
    return n < count_ && (bank_[n / 32].gplr() >> (n % 32) & 1);
}

bool Gpio::externalLevel(unsigned n) const {
    return n < count_ && (bank_[n / 32].pins >> (n % 32) & 1);
}

void Gpio::changed(unsigned b, uint32_t oldLevels) {
    Bank& k = bank_[b];
    const uint32_t now = k.gplr();
    const uint32_t rising = ~oldLevels & now, falling = oldLevels & ~now;
    // The levels come from gplr(), so an output moved by GPSR or GPCR, or a change of direction,
    // can latch an edge too. Bits are only added here.
    k.gedr |= ((rising & k.grer) | (falling & k.gfer)) & validBits(b);
    updateSources();
}

void Gpio::updateSources() {
    const uint32_t e0 = bank_[0].gedr;
    // GPIO 0 and 1 have sources of their own, so their bits are left out of the shared one.
    bool other = (e0 & ~3u) != 0;
    for (unsigned b = 1; b < banks_; b++)
        other = other || bank_[b].gedr != 0;
    icu_.setSource(pxa::irq::GPIO0, e0 & 1);
    icu_.setSource(pxa::irq::GPIO1, e0 & 2);
    icu_.setSource(pxa::irq::GPIO_X, other);
}

bool Gpio::decode(uint32_t off, unsigned& bank, uint32_t& group) const {
    if (off < GAFR(0)) {
        // Each group holds three words, one per bank: offset 0x1C (28) gives group 24 and bank (28
        // - 24) / 4 = 1.
        group = off / 12 * 12;
        bank = (off - group) / 4;
        return true;
    }
    if (pxa27x_ && off >= GPLR3 && off <= GEDR3 && (off - GPLR3) % 12 == 0) {
        // Bank 3 has the same 12-byte spacing, so 0x10C becomes group 0x0C, the same as GPDR0.
        group = off - GPLR3;
        bank = 3;
        return true;
    }
    return false;
}

uint32_t Gpio::readReg(uint32_t off) {
    if (off >= GAFR(0) && off <= GAFR(7)) {
        const unsigned i = (off - GAFR(0)) / 4;
        return i < banks_ * 2 ? gafr_[i] : 0;
    }
    unsigned b;
    uint32_t group;
    if (!decode(off, b, group) || b >= banks_) return 0;
    const Bank& k = bank_[b];
    const uint32_t valid = validBits(b);
    switch (group) {
    case GPLR0: return k.gplr() & valid;
    case GPDR0: return k.gpdr;
    case GRER0: return k.grer;
    case GFER0: return k.gfer;
    case GEDR0: return k.gedr;
    default: return 0; // GPSR and GPCR are write-only
    }
}

void Gpio::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    if (off >= GAFR(0) && off <= GAFR(7)) {
        const unsigned i = (off - GAFR(0)) / 4;
        if (i < banks_ * 2) gafr_[i] = merge(gafr_[i], value, m);
        return;
    }
    unsigned b;
    uint32_t group;
    if (!decode(off, b, group) || b >= banks_) return;
    Bank& k = bank_[b];
    const uint32_t valid = validBits(b);
    const uint32_t old = k.gplr();
    // Undriven lanes and absent pins become 0, which changes nothing in the set, clear and
    // write-one-to-clear cases.
    value &= m & valid;
    switch (group) {
    case GPLR0: return; // pin levels are read-only
    case GPDR0: k.gpdr = merge(k.gpdr, value, m & valid); break;
    case GPSR0: k.latch |= value; break;
    case GPCR0: k.latch &= ~value; break;
    case GRER0: k.grer = merge(k.grer, value, m & valid); break;
    case GFER0: k.gfer = merge(k.gfer, value, m & valid); break;
    case GEDR0: k.gedr &= ~value; break;
    }
    changed(b, old);
}

void Gpio::restoreReg(uint32_t off, uint32_t value, uint32_t m) {
    if (off >= GAFR(0) && off <= GAFR(7)) {
        writeReg(off, value, m);
        return;
    }
    unsigned b;
    uint32_t group;
    if (!decode(off, b, group) || b >= banks_) return;
    Bank& k = bank_[b];
    const uint32_t mv = m & validBits(b);
    switch (group) {
    case GPLR0:
        // The level each pin showed: an output's latch, an input's outside
        // level. Both take it, so GPLR reads it back whatever GPDR says.
        k.latch = merge(k.latch, value, mv);
        k.pins = merge(k.pins, value, mv);
        break;
    case GPDR0: k.gpdr = merge(k.gpdr, value, mv); break;
    case GRER0: k.grer = merge(k.grer, value, mv); break;
    case GFER0: k.gfer = merge(k.gfer, value, mv); break;
    case GEDR0: k.gedr = merge(k.gedr, value, mv); break; // latched edges stay latched
    default: return; // GPSR and GPCR are write-only: a capture holds nothing there
    }
    // changed() is not used, because restoring levels after GRER or GFER would latch edges the
    // capture did not hold. This also lets the registers be restored in any order.
    updateSources();
}

} // namespace sim
