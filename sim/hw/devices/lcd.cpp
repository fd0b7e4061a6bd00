#include "sim/hw/devices/lcd.h"

#include "platform/regs/lcd.h"
#include "sim/hw/bus.h"

namespace sim {

using namespace pxa::lcd;

LcdController::LcdController(Bus& bus, bool pxa27x) : bus_(bus), pxa27x_(pxa27x) {
    LcdController::reset();
}

void LcdController::reset() {
    regs_.clear();
    // Disabled, every interrupt masked, the quick-disable interrupt masked.
    regs_[LCCR0] = LCCR0_QDM | LCCR0_SFM | LCCR0_IUM | LCCR0_EFM | LCCR0_LDM;
    regs_[LCCR3] = 0;
}

bool LcdController::known(uint32_t off) const {
    const unsigned channels = pxa27x_ ? CHANNELS_27X : CHANNELS_26X;
    if (off >= FDADR(0) && off < FDADR(channels)) return true;
    if (pxa27x_) {
        return off <= CCR || off == CMDCR || off == PRSR || off == FBR(5) || off == FBR(6);
    }
    return off <= LCCR3 || off == FBR(0) || off == FBR(1) || off == LCSR0 || off == LIIDR;
}

void LcdController::loadChannel(unsigned channel, uint32_t descriptorPa) {
    const unsigned channels = pxa27x_ ? CHANNELS_27X : CHANNELS_26X;
    if (channel >= channels) return;
    regs_[FDADR(channel)] = bus_.read32(descriptorPa);
    regs_[FSADR(channel)] = bus_.read32(descriptorPa + 4);
    regs_[FIDR(channel)] = bus_.read32(descriptorPa + 8);
    regs_[LDCMD(channel)] = bus_.read32(descriptorPa + 12);
}

uint32_t LcdController::readReg(uint32_t off) {
    if (!known(off)) return 0;
    auto it = regs_.find(off);
    return it == regs_.end() ? 0 : it->second;
}

void LcdController::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    if (!known(off)) return;
    uint32_t& r = regs_[off];
    if (off == LCSR0 || off == LCSR1) {
        r &= ~(value & m);
        return;
    }
    if (off >= FDADR(0)) {
        // Only the descriptor address is written by software; the other
        // three channel registers are loaded from the descriptor.
        if ((off - FDADR(0)) % CHANNEL_STRIDE != 0) return;
        r = merge(r, value, m) & ~0xFu;
        if (regs_[LCCR0] & LCCR0_ENB) loadChannel((off - FDADR(0)) / CHANNEL_STRIDE, r);
        return;
    }
    const uint32_t old = r;
    r = merge(r, value, m);
    if (off != LCCR0) return;
    if ((old & LCCR0_ENB) && !(r & LCCR0_ENB)) {
        // Disabling the controller: the disable-done status rises (LDD).
        regs_[LCSR0] |= 1u << 0;
    } else if (!(old & LCCR0_ENB) && (r & LCCR0_ENB)) {
        // Enabling it: each channel with a descriptor fetches it.
        const unsigned channels = pxa27x_ ? CHANNELS_27X : CHANNELS_26X;
        for (unsigned c = 0; c < channels; c++) {
            const uint32_t d = regs_[FDADR(c)];
            if (d) loadChannel(c, d);
        }
    }
}

void LcdController::restoreReg(uint32_t off, uint32_t value, uint32_t m) {
    // Status as captured (not cleared), and the channel registers as the
    // controller had loaded them (no descriptor fetch).
    if (known(off)) regs_[off] = merge(regs_[off], value, m);
}

} // namespace sim
