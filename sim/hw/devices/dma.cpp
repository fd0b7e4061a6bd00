/*
 * Keeps the DMA channels' control state and derives one interrupt line from it. A write to a
 * channel's DCSR recomputes that channel's status and then the DMA source of the interrupt
 * controller, so DINT is worked out on demand and not stored. Other registers live in a map
 * emptied by reset, where an unwritten one reads 0.
 */
#include "sim/hw/devices/dma.h"

#include "platform/regs/dma.h"
#include "platform/regs/irq.h"
#include "sim/hw/devices/irq.h"

namespace sim {

using namespace pxa::dma;

DmaController::DmaController(IntController& icu, bool pxa27x)
    : icu_(icu), channels_(pxa27x ? CHANNELS_27X : CHANNELS_26X), pxa27x_(pxa27x) {
    DmaController::reset();
}

void DmaController::reset() {
    for (uint32_t& d : dcsr_)
        d = DCSR_STOPINTR;
    regs_.clear();
    updateSource();
}

uint32_t DmaController::dint() const {
    uint32_t v = 0;
    constexpr uint32_t status = DCSR_BUSERRINTR | DCSR_STARTINTR | DCSR_ENDINTR;
    for (unsigned c = 0; c < channels_; c++) {
        const uint32_t d = dcsr_[c];
        // A stopped channel counts only with STOPIRQEN set; otherwise idle channels would
        // interrupt straight after reset.
        if ((d & status) || ((d & DCSR_STOPINTR) && (d & DCSR_STOPIRQEN))) v |= 1u << c;
    }
    return v;
}

void DmaController::updateSource() {
    icu_.setSource(pxa::irq::DMA, dint() != 0);
}

uint32_t DmaController::readReg(uint32_t off) {
    if (off < DCSR(channels_)) return dcsr_[off / 4];
    if (off == DINT) return dint();
    auto it = regs_.find(off);
    return it == regs_.end() ? 0 : it->second;
}

void DmaController::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    if (off < DCSR(channels_)) {
        uint32_t& d = dcsr_[off / 4];
        constexpr uint32_t status = DCSR_BUSERRINTR | DCSR_STARTINTR | DCSR_ENDINTR;
        const uint32_t control = merge(d, value, m) & ~(status | DCSR_STOPINTR);
        // A latched status bit goes only when a 1 is written in a driven lane, and a write cannot
        // set one. STOPINTR is derived again from RUN.
        d = control | (d & status & ~(value & m));
        if (!(d & DCSR_RUN)) d |= DCSR_STOPINTR;
        updateSource();
        return;
    }
    if (off == DINT) return; // read-only
    const bool drcmr = (off >= DRCMR(0) && off < DDADR(0)) ||
                       (pxa27x_ && off >= DRCMR(64) && off < DRCMR(REQUESTS_27X));
    const bool desc = off >= DDADR(0) && off < DDADR(channels_);
    if (!drcmr && !desc && off != DALGN && off != DPCSR && !(off >= DRQSR(0) && off < DRQSR(3)))
        return;
    uint32_t& r = regs_[off];
    r = merge(r, value, m);
}

} // namespace sim
