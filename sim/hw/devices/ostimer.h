// PXA OS timer: the free-running counter OSCR0 with four match registers.
//
// OSCR0 counts at 3.25 MHz (PXA27x) or 3.6864 MHz (PXA26x) of virtual time.
// When it reaches OSMRn and OIER enables channel n, OSSR bit n is set
// (write 1 to clear) and interrupt source 26 + n is raised while it stays
// set. Matches are evaluated from the counter's value at the previous
// evaluation to its value now, so a long jump of the virtual clock still
// finds every match in between (a jump of a whole counter period or more
// matches every enabled channel). The PXA27x channels 4..11 are kept as
// plain registers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "sim/hw/devices/block.h"

namespace sim {

class IntController;

class OsTimer : public Pxa32Block {
  public:
    // now: virtual nanoseconds since power-on.
    OsTimer(IntController& icu, bool pxa27x, std::function<uint64_t()> now);

    void reset() override;

    // Evaluates matches up to nowNs.
    void update(uint64_t nowNs);

    uint32_t counter(uint64_t nowNs) const; // OSCR0 at nowNs
    uint64_t hz() const { return hz_; }

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    uint64_t ticksAt(uint64_t nowNs) const; // counter ticks since the base
    void updateSources();

    IntController& icu_;
    bool pxa27x_;
    uint64_t hz_;
    std::function<uint64_t()> now_;
    uint32_t osmr_[4] = {};
    uint32_t ossr_ = 0, ower_ = 0, oier_ = 0;
    // OSCR0 = base value + ticks elapsed since baseNs_.
    uint32_t baseValue_ = 0;
    uint64_t baseNs_ = 0;
    uint64_t evaluatedTicks_ = 0;        // ticks since the base up to which matches are done
    std::map<uint32_t, uint32_t> extra_; // channels 4..11, OSNR
};

} // namespace sim
