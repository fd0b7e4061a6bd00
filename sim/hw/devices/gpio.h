// PXA GPIO controller.
//
// Each pin has an output latch (set by GPSR, cleared by GPCR), a direction
// (GPDR, 1 = output) and an external level (what drives an input pin from
// outside). GPLR shows the pin: the latch for an output, the external level
// for an input. A change of the pin level that GRER/GFER select latches in
// GEDR (write 1 to clear); a latched GPIO 0 raises interrupt source GPIO0,
// GPIO 1 raises GPIO1 and any other raises GPIO_X, for as long as it stays
// latched. The PXA27x has four banks (GPIO 0..120, bank 3 at +0x100), the
// PXA26x three (GPIO 0..84).
#pragma once

#include <cstdint>

#include "sim/hw/devices/block.h"

namespace sim {

class IntController;

class Gpio : public Pxa32Block {
  public:
    Gpio(IntController& icu, bool pxa27x);

    void reset() override;

    unsigned count() const { return count_; }
    // Drives the external level of pin n (an input follows it).
    void setPin(unsigned n, bool level);
    bool level(unsigned n) const; // GPLR bit
    bool externalLevel(unsigned n) const;

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;
    void restoreReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    struct Bank {
        uint32_t latch = 0; // output latch
        uint32_t pins = 0;  // external levels
        uint32_t gpdr = 0, grer = 0, gfer = 0, gedr = 0;
        uint32_t gplr() const { return (gpdr & latch) | (~gpdr & pins); }
    };
    // Bank and register group of an offset; false when the offset is none.
    bool decode(uint32_t off, unsigned& bank, uint32_t& group) const;
    // Re-evaluates edges of bank b after a change that moved its pins from old.
    void changed(unsigned b, uint32_t oldLevels);
    void updateSources();
    uint32_t validBits(unsigned b) const;

    IntController& icu_;
    bool pxa27x_;
    unsigned banks_, count_;
    Bank bank_[4];
    uint32_t gafr_[8] = {};
};

} // namespace sim
