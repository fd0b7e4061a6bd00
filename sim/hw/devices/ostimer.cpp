/*
 * Computes the counter from a clock callback instead of stepping it: a base value plus the ticks
 * since a base time. Register accesses first call update(), which looks back over the ticks since
 * the last evaluation and latches matches, and only then read or change registers. The latched
 * status bits drive the interrupt sources through updateSources().
 */
#include "sim/hw/devices/ostimer.h"

#include "platform/regs/irq.h"
#include "platform/regs/ostimer.h"
#include "sim/hw/devices/irq.h"

namespace sim {

using namespace pxa::ost;

OsTimer::OsTimer(IntController& icu, bool pxa27x, std::function<uint64_t()> now)
    : icu_(icu), pxa27x_(pxa27x), hz_(pxa27x ? HZ_27X : HZ_26X), now_(std::move(now)) {
    OsTimer::reset();
}

void OsTimer::reset() {
    for (uint32_t& m : osmr_)
        m = 0;
    ossr_ = ower_ = oier_ = 0;
    baseValue_ = 0;
    baseNs_ = now_ ? now_() : 0;
    evaluatedTicks_ = 0;
    extra_.clear();
    updateSources();
}

uint64_t OsTimer::ticksAt(uint64_t nowNs) const {
    if (nowNs <= baseNs_) return 0;
    const uint64_t ns = nowNs - baseNs_;
    // Whole seconds and the remainder are converted apart: 1.5 s at 3.25 MHz gives 3250000 +
    // 1625000 ticks.
    constexpr uint64_t second = 1000000000;
    // Split so that the product cannot overflow however long the run.
    return ns / second * hz_ + ns % second * hz_ / second;
}

uint32_t OsTimer::counter(uint64_t nowNs) const {
    return baseValue_ + uint32_t(ticksAt(nowNs));
}

void OsTimer::update(uint64_t nowNs) {
    const uint64_t ticks = ticksAt(nowNs);
    if (ticks <= evaluatedTicks_) return;
    const uint64_t elapsed = ticks - evaluatedTicks_;
    const uint32_t from = baseValue_ + uint32_t(evaluatedTicks_);
    for (unsigned n = 0; n < 4; n++) {
        // A match passed while its channel is disabled is lost, since evaluatedTicks_ moves on
        // regardless.
        if (!(oier_ >> n & 1)) continue;
        // Ticks from the last evaluated value until the counter next equals
        // OSMRn: 1 .. 2^32 (equal now counts as done at that evaluation).
        uint64_t distance = uint32_t(osmr_[n] - from);
        if (distance == 0) distance = 1ull << 32;
        // The 32-bit difference handles a counter wrap: from 0xFFFFFFF0 to a match at 0x10 is 0x20
        // ticks.
        if (distance <= elapsed) ossr_ |= 1u << n;
    }
    evaluatedTicks_ = ticks;
    updateSources();
}

void OsTimer::updateSources() {
    for (unsigned n = 0; n < 4; n++)
        icu_.setSource(pxa::irq::OST0 + n, ossr_ >> n & 1);
}

uint32_t OsTimer::readReg(uint32_t off) {
    const uint64_t now = now_ ? now_() : 0;
    update(now);
    switch (off) {
    case OSMR(0):
    case OSMR(1):
    case OSMR(2):
    case OSMR(3): return osmr_[off / 4];
    case OSCR0: return counter(now);
    case OSSR: return ossr_;
    case OWER: return ower_;
    case OIER: return oier_;
    }
    if (!pxa27x_) return 0;
    auto it = extra_.find(off);
    return it == extra_.end() ? 0 : it->second;
}

void OsTimer::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    const uint64_t now = now_ ? now_() : 0;
    // Past ticks are judged by the old match and enable values; a new OSMRn must not match them
    // retroactively.
    update(now);
    switch (off) {
    case OSMR(0):
    case OSMR(1):
    case OSMR(2):
    case OSMR(3): osmr_[off / 4] = merge(osmr_[off / 4], value, m); break;
    case OSCR0: {
        const uint32_t v = merge(counter(now), value, m);
        baseValue_ = v;
        baseNs_ = now;
        // Ticks now count from the new base; keeping the old count would make update() return
        // early and miss matches.
        evaluatedTicks_ = 0;
        break;
    }
    case OSSR: ossr_ &= ~(value & m & 0xF); break;
    case OWER:
        // The watchdog enable can only be set; a watchdog reset is not
        // simulated.
        ower_ |= value & m & OWER_WME;
        break;
    case OIER: oier_ = merge(oier_, value, m) & 0xF; break;
    default:
        if (pxa27x_ && off >= OSNR && off < 0x100) extra_[off] = merge(extra_[off], value, m);
        break;
    }
    updateSources();
}

} // namespace sim
