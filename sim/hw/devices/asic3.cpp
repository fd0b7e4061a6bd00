/*
 * Models a companion chip with four banks of 16 GPIOs and one interrupt output, and beside it a
 * plain register window for its SDIO part. Bus accesses are cut into 16-bit halves, decode turns
 * each into a register offset, and reg or writeReg does the rest. bank_ holds the outside pin
 * levels and the latched interrupts, regs_ the stored registers; pin status and the pending
 * summary are computed when read. Pin and GPIO register changes go through pinsChanged, which
 * latches interrupts and lets notify report a change of the output.
 */
#include "sim/hw/devices/asic3.h"

#include <algorithm>

#include "platform/regs/asic3.h"

namespace sim {

using namespace asic3;

Asic3::Asic3(unsigned busShift) : shift_(std::min(busShift, 2u)), regs_(REGISTER_SPACE / 4, 0) {
    Asic3::reset();
}

void Asic3::reset() {
    // Saved before the fill below wipes the registers. The constructor comes through here too, so
    // regs_ must have its size by then.
    std::string protect(HWPROTECT_BYTES, '\0');
    for (unsigned i = 0; i < HWPROTECT_BYTES / 2; i++)
        protect[2 * i] = char(regs_[HWPROTECT / 4 + i] & 0xFF),
                    protect[2 * i + 1] = char(regs_[HWPROTECT / 4 + i] >> 8);
    std::fill(regs_.begin(), regs_.end(), 0);
    // Every GPIO an input with its interrupt masked; the protection text is
    // in the chip and survives a reset.
    for (unsigned b = 0; b < 4; b++) {
        regs_[GPIO(b, GPIO_MASK) / 4] = 0xFFFF;
        // The outside pin levels are left alone, since a reset of the chip does not change what
        // drives them.
        bank_[b].intStatus = 0;
    }
    setProtectText(protect);
    notify();
}

uint32_t Asic3::windowSize() const {
    return REGISTER_SPACE >> (2 - shift_);
}

// Turns a bus offset into a register offset, where registers are 4 bytes apart. Register 0x0C
// answers at 0x0C with shift 2 and at 0x06 with shift 1; with shift 2 the upper half of each word,
// such as 0x0E, has no register.
bool Asic3::decode(uint32_t offset, uint32_t& r) const {
    switch (shift_) {
    case 2:
        if (offset & 2) return false;
        r = offset & ~3u;
        break;
    case 1: r = (offset & ~1u) << 1; break;
    default: r = offset << 2; break;
    }
    return r < REGISTER_SPACE;
}

// Outputs show their latch and inputs the outside level: direction 0x000F, out 0x0005 and pins
// 0x00F3 give 0x00F5.
uint16_t Asic3::status(unsigned b) const {
    const uint16_t dir = regs_[GPIO(b, GPIO_DIRECTION) / 4];
    const uint16_t out = regs_[GPIO(b, GPIO_OUT) / 4];
    return uint16_t((dir & out) | (~dir & bank_[b].pins));
}

uint16_t Asic3::reg(uint32_t r) const {
    if (r >= REGISTER_SPACE) return 0;
    if (r < 4 * GPIO_BANK_STRIDE) {
        const unsigned b = r / GPIO_BANK_STRIDE;
        const uint32_t o = r % GPIO_BANK_STRIDE;
        if (o == GPIO_STATUS) return status(b);
        if (o == GPIO_INT_STATUS) return bank_[b].intStatus;
    }
    if (r == INTR_P_INT_STAT) {
        uint16_t v = 0;
        for (unsigned b = 0; b < 4; b++) {
            const uint16_t mask = regs_[GPIO(b, GPIO_MASK) / 4];
            // One bit for each bank with a latched, unmasked interrupt: bank 2 alone gives 4.
            if (bank_[b].intStatus & ~mask) v |= uint16_t(1u << b);
        }
        return v;
    }
    return regs_[r / 4];
}

void Asic3::writeReg(uint32_t r, uint16_t value) {
    if (r >= REGISTER_SPACE || (r & 3)) return;
    if (r < 4 * GPIO_BANK_STRIDE) {
        const unsigned b = r / GPIO_BANK_STRIDE;
        const uint32_t o = r % GPIO_BANK_STRIDE;
        if (o == GPIO_STATUS) return; // read-only
        if (o == GPIO_INT_STATUS) {
            bank_[b].intStatus &= value; // a 0 clears
            pinsChanged(b, status(b));   // level-triggered pins latch again
            return;
        }
        // Taken before the store, because a new direction or output value can itself move pins and
        // so make edges.
        const uint16_t old = status(b);
        regs_[r / 4] = value;
        pinsChanged(b, old);
        return;
    }
    if (r == INTR_P_INT_STAT) return;
    regs_[r / 4] = value;
    notify();
}

void Asic3::setPin(unsigned n, bool level) {
    if (n >= GPIO_COUNT) return;
    Bank& k = bank_[n / 16];
    const uint16_t old = status(n / 16);
    const uint16_t bit = uint16_t(1u << (n % 16));
    // Kept for an output pin as well, where it shows only once the pin becomes an input.
    k.pins = level ? k.pins | bit : k.pins & ~bit;
    pinsChanged(n / 16, old);
}

bool Asic3::pinState(unsigned n) const {
    return n < GPIO_COUNT && (status(n / 16) >> (n % 16) & 1);
}

void Asic3::pinsChanged(unsigned b, uint16_t old) {
    const uint16_t now = status(b);
    const uint16_t trigger = regs_[GPIO(b, GPIO_TRIGGER_TYPE) / 4];
    const uint16_t edge = regs_[GPIO(b, GPIO_EDGE_TRIGGER) / 4];
    const uint16_t level = regs_[GPIO(b, GPIO_LEVEL_TRIGGER) / 4];
    const uint16_t rising = uint16_t(~old & now), falling = uint16_t(old & ~now);
    // A set edge bit selects rising, a clear one falling. With trigger 3 and edge 2, going from 1
    // to 2 latches both pins: pin 1 rose and pin 0 fell.
    const uint16_t edges = uint16_t(trigger & ((rising & edge) | (falling & ~edge)));
    const uint16_t mask = regs_[GPIO(b, GPIO_MASK) / 4];
    // A level-triggered pin shows while it is unmasked and at its level; an
    // edge latches whether masked or not.
    const uint16_t levels = uint16_t(~trigger & ~(now ^ level) & ~mask);
    // Bits are only added here; a pin that leaves its level stays latched until a 0 is written to
    // it.
    bank_[b].intStatus |= edges | levels;
    notify();
}

bool Asic3::irqActive() const {
    return (regs_[INTR_INT_MASK / 4] & INTMASK_GINTMASK) && reg(INTR_P_INT_STAT) != 0;
}

void Asic3::notify() {
    const bool active = irqActive();
    if (active == lastIrq_) return;
    // Stored before the call, so that a listener that comes back here finds the new state.
    lastIrq_ = active;
    if (listener_) listener_(active);
}

void Asic3::setProtectText(const std::string& text) {
    for (unsigned i = 0; i < HWPROTECT_BYTES / 2; i++) {
        const uint8_t lo = 2 * i < text.size() ? uint8_t(text[2 * i]) : 0;
        const uint8_t hi = 2 * i + 1 < text.size() ? uint8_t(text[2 * i + 1]) : 0;
        // The first character goes in the low byte: "AB" becomes 0x4241. Short text is padded with
        // zeros, long text cut.
        regs_[HWPROTECT / 4 + i] = uint16_t(hi << 8 | lo);
    }
}

uint16_t Asic3::read16(uint32_t offset) const {
    uint32_t r;
    return decode(offset, r) ? reg(r) : 0;
}

void Asic3::write16(uint32_t offset, uint16_t value, uint16_t laneMask) {
    uint32_t r;
    if (!decode(offset, r)) return;
    // A byte write keeps the other half. For the interrupt status that half is ANDed with itself,
    // so its latches survive.
    const uint16_t old = laneMask == 0xFFFF ? 0 : reg(r);
    writeReg(r, uint16_t((old & ~laneMask) | (value & laneMask)));
}

// Puts saved bytes back without the effects of writeReg, so no latch is cleared and no edge
// arises; the output is evaluated once at the end.
void Asic3::restore(uint32_t offset, const uint8_t* bytes, uint32_t n) {
    for (uint32_t i = 0; i < n;) {
        const uint32_t half = (offset + i) & ~1u;
        uint16_t value = 0, lanes = 0;
        // Gathers the bytes of one half: two bytes from offset 3 take two rounds, lanes 0xFF00 at
        // 2 and 0x00FF at 4.
        for (; i < n && ((offset + i) & ~1u) == half; i++) {
            const unsigned shift = ((offset + i) & 1) * 8;
            value = uint16_t(value | bytes[i] << shift);
            lanes = uint16_t(lanes | 0xFF << shift);
        }
        uint32_t r;
        if (!decode(half, r)) continue; // the high half of a shift-2 word
        const uint16_t merged = uint16_t((reg(r) & ~lanes) | (value & lanes));
        if (r < 4 * GPIO_BANK_STRIDE && r % GPIO_BANK_STRIDE == GPIO_STATUS) {
            // The pins as they showed: inputs take the level; outputs show
            // their Out latch, captured in its own register.
            bank_[r / GPIO_BANK_STRIDE].pins = merged;
        } else if (r < 4 * GPIO_BANK_STRIDE && r % GPIO_BANK_STRIDE == GPIO_INT_STATUS) {
            bank_[r / GPIO_BANK_STRIDE].intStatus = merged;
        } else if (r != INTR_P_INT_STAT) { // that one follows the banks
            regs_[r / 4] = merged;
        }
    }
    notify();
}

uint32_t Asic3::read(uint32_t offset, unsigned size) {
    switch (size) {
    case 1: {
        const uint16_t v = read16(offset & ~1u);
        return (offset & 1) ? v >> 8 : v & 0xFF;
    }
    case 2: return read16(offset & ~1u);
    default:
        // With shift 2 a word holds one register and its upper half reads 0; otherwise it spans
        // two halves.
        if (shift_ == 2) return read16(offset & ~3u);
        return read16(offset & ~1u) | uint32_t(read16((offset & ~1u) + 2)) << 16;
    }
}

void Asic3::write(uint32_t offset, uint32_t value, unsigned size) {
    switch (size) {
    case 1:
        if (offset & 1)
            write16(offset & ~1u, uint16_t(value << 8), 0xFF00);
        else
            write16(offset, uint16_t(value & 0xFF), 0x00FF);
        break;
    case 2: write16(offset & ~1u, uint16_t(value), 0xFFFF); break;
    default:
        if (shift_ == 2) {
            write16(offset & ~3u, uint16_t(value), 0xFFFF);
        } else {
            write16(offset & ~1u, uint16_t(value), 0xFFFF);
            write16((offset & ~1u) + 2, uint16_t(value >> 16), 0xFFFF);
        }
        break;
    }
}

uint32_t Asic3Sdio::read(uint32_t offset, unsigned size) {
    // Offsets wrap around the window, so a 32-bit access at the last half continues at the first.
    const uint32_t i = (offset / 2) % (WINDOW / 2);
    const uint16_t v = regs_[i];
    switch (size) {
    case 1: return (offset & 1) ? v >> 8 : v & 0xFF;
    case 2: return v;
    default: return v | uint32_t(regs_[(i + 1) % (WINDOW / 2)]) << 16;
    }
}

void Asic3Sdio::write(uint32_t offset, uint32_t value, unsigned size) {
    const uint32_t i = (offset / 2) % (WINDOW / 2);
    switch (size) {
    case 1:
        regs_[i] = (offset & 1) ? uint16_t((regs_[i] & 0x00FF) | (value & 0xFF) << 8)
                                : uint16_t((regs_[i] & 0xFF00) | (value & 0xFF));
        break;
    case 2: regs_[i] = uint16_t(value); break;
    default:
        regs_[i] = uint16_t(value);
        regs_[(i + 1) % (WINDOW / 2)] = uint16_t(value >> 16);
        break;
    }
}

} // namespace sim
