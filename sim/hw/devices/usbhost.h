// PXA27x USB host controller, OHCI register layout. UHCREV reads 0x10
// (OHCI 1.0); the frame number UHCFMN advances by one every millisecond of
// virtual time (16 bits); UHCRHDA reports three downstream ports. A host
// controller reset (UHCCOMS HCR) restores the reset values. The other
// registers, the root hub port status included, hold what is written, so
// that a port's state can be set from outside; no schedule is executed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "sim/hw/devices/block.h"

namespace sim {

class UsbHost : public Pxa32Block {
  public:
    explicit UsbHost(std::function<uint64_t()> now);
    void reset() override;

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;
    void restoreReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    uint32_t frameNumber() const;

    std::function<uint64_t()> now_;
    std::map<uint32_t, uint32_t> regs_;
    uint32_t frameBase_ = 0; // UHCFMN at frameBaseNs_
    uint64_t frameBaseNs_ = 0;
};

} // namespace sim
