/*
 * Combines source levels, mask and steering into the core's IRQ and FIQ lines. Only these inputs
 * are stored; the pending words are computed from them at each use, so they cannot go stale. Code
 * that changes an input must end in notify(), which reports the lines when they differ from the
 * last reported pair. Both banks share 64-bit words, with the second bank from bit 32 up.
 */
#include "sim/hw/devices/irq.h"

#include "platform/regs/irq.h"

namespace sim {

using namespace pxa::icu;

IntController::IntController(bool pxa27x) : pxa27x_(pxa27x) {
    IntController::reset();
}

void IntController::reset() {
    // sources_ keeps its value because the blocks drive those levels; the cleared mask is what
    // drops both lines.
    mask_ = level_ = 0;
    forced_ = 0;
    iccr_ = 0;
    for (uint32_t& p : ipr_)
        p = 0;
    notify();
}

void IntController::setSource(unsigned n, bool asserted) {
    if (n >= 64) return;
    const uint64_t bit = 1ull << n;
    sources_ = asserted ? sources_ | bit : sources_ & ~bit;
    notify();
}

void IntController::setForced(unsigned n, bool asserted) {
    if (n >= 64) return;
    const uint64_t bit = 1ull << n;
    // Held apart from sources_, so a block that releases source 11 does not end a force on it.
    forced_ = asserted ? forced_ | bit : forced_ & ~bit;
    notify();
}

void IntController::notify() {
    const bool irq = irqPending() != 0, fiq = fiqPending() != 0;
    if (irq == lastIrq_ && fiq == lastFiq_) return;
    // Stored before the call, so a listener that changes a source re-enters with the current
    // state.
    lastIrq_ = irq;
    lastFiq_ = fiq;
    if (listener_) listener_(irq, fiq);
}

// The highest priority pending source: IPRn names the source of priority n
// (0 highest); an entry without its valid bit takes no part.
uint32_t IntController::highestPriority() const {
    const unsigned count = pxa27x_ ? 40 : 0;
    const uint64_t irq = irqPending(), fiq = fiqPending();
    uint32_t result = 0;
    bool haveIrq = false, haveFiq = false;
    // The first match wins, separately for IRQ and FIQ. With sources 26 and 8 both pending as IRQ
    // and named by IPR0 and IPR1, the result carries 26 << 16 = 0x1A0000 plus the valid bit.
    for (unsigned p = 0; p < count; p++) {
        if (!(ipr_[p] & IPR_VAL)) continue;
        const unsigned src = ipr_[p] & 0x3F;
        if (!haveIrq && src < 64 && (irq >> src & 1)) {
            result |= ICHP_VAL_IRQ | (src << 16);
            haveIrq = true;
        }
        if (!haveFiq && src < 64 && (fiq >> src & 1)) {
            result |= ICHP_VAL_FIQ | src;
            haveFiq = true;
        }
    }
    return result;
}

uint32_t IntController::readReg(uint32_t off) {
    switch (off) {
    case ICIP: return uint32_t(irqPending());
    case ICMR: return uint32_t(mask_);
    case ICLR: return uint32_t(level_);
    case ICFP: return uint32_t(fiqPending());
    case ICPR: return uint32_t(pending());
    case ICCR: return iccr_;
    }
    if (!pxa27x_) return 0;
    switch (off) {
    case ICHP: return highestPriority();
    case ICIP2: return uint32_t(irqPending() >> 32);
    case ICMR2: return uint32_t(mask_ >> 32);
    case ICLR2: return uint32_t(level_ >> 32);
    case ICFP2: return uint32_t(fiqPending() >> 32);
    case ICPR2: return uint32_t(pending() >> 32);
    }
    if (off >= IPR(0) && off <= IPR(31)) return ipr_[(off - IPR(0)) / 4];
    if (off >= IPR(32) && off <= IPR(39)) return ipr_[32 + (off - IPR(32)) / 4];
    return 0;
}

void IntController::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    // The mask is widened before it is inverted; a 32-bit inverse would clear the second bank.
    auto setLow = [&](uint64_t& r) { r = (r & ~uint64_t(m)) | (value & m); };
    auto setHigh = [&](uint64_t& r) {
        // Only sources 32..39 exist here, so a full write of 0x3 to ICMR2 sets bits 32 and 33 of
        // mask_ and clears bits 34 to 39.
        const uint64_t m64 = uint64_t(m & 0xFF) << 32;
        r = (r & ~m64) | ((uint64_t(value) << 32) & m64);
    };
    switch (off) {
    case ICMR: setLow(mask_); break;
    case ICLR: setLow(level_); break;
    case ICCR: iccr_ = merge(iccr_, value, m) & ICCR_DIM; break;
    default:
        if (!pxa27x_) return;
        if (off == ICMR2)
            setHigh(mask_);
        else if (off == ICLR2)
            setHigh(level_);
        else if (off >= IPR(0) && off <= IPR(31)) {
            uint32_t& p = ipr_[(off - IPR(0)) / 4];
            p = merge(p, value, m) & (IPR_VAL | 0x3F);
        } else if (off >= IPR(32) && off <= IPR(39)) {
            uint32_t& p = ipr_[32 + (off - IPR(32)) / 4];
            p = merge(p, value, m) & (IPR_VAL | 0x3F);
        }
        // ICIP, ICFP, ICPR, ICHP and their second-bank forms are read-only.
        break;
    }
    notify();
}

} // namespace sim
