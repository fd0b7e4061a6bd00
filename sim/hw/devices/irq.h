// PXA interrupt controller: ICPR collects the level of every source, ICMR
// masks it, ICLR steers it to FIQ or IRQ; ICIP/ICFP are what reaches the
// core. The PXA27x has a second bank (sources 32..39) and priority
// registers; the PXA26x has one bank of 32 sources.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/hw/devices/block.h"

namespace sim {

class IntController : public Pxa32Block {
  public:
    explicit IntController(bool pxa27x);

    void reset() override;

    // A block drives source n (level sensitive: pending while asserted).
    void setSource(unsigned n, bool asserted);
    // An outside agent (scenario, tests) holds source n asserted, in
    // addition to the block that owns it.
    void setForced(unsigned n, bool asserted);

    uint64_t pending() const { return (sources_ | forced_) & validMask(); } // ICPR pair
    uint64_t irqPending() const { return pending() & mask_ & ~level_; }     // ICIP pair
    uint64_t fiqPending() const { return pending() & mask_ & level_; }      // ICFP pair

    unsigned sourceCount() const { return pxa27x_ ? 34 : 32; }

    // Called whenever the IRQ or FIQ line towards the core changes.
    void setLineListener(std::function<void(bool irq, bool fiq)> listener) {
        listener_ = std::move(listener);
    }

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    uint64_t validMask() const { return pxa27x_ ? 0xFFFFFFFFFFull : 0xFFFFFFFFull; }
    uint32_t highestPriority() const; // ICHP
    void notify();

    bool pxa27x_;
    uint64_t sources_ = 0, forced_ = 0;
    uint64_t mask_ = 0, level_ = 0;
    uint32_t iccr_ = 0;
    uint32_t ipr_[40] = {};
    bool lastIrq_ = false, lastFiq_ = false;
    std::function<void(bool, bool)> listener_;
};

} // namespace sim
