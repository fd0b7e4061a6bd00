// PXA LCD controller: configuration registers LCCR0..LCCR5, frame branch
// registers, status, and per DMA channel the descriptor address (FDADRn) with
// the source, id and command (FSADRn, FIDRn, LDCMDn) that the controller
// loads from the descriptor. The display is not scanned; the registers hold
// what the driver programmed. LCSR0/LCSR1 are write-one-to-clear. The PXA26x
// form has LCCR0..LCCR3, FBR0/FBR1 and two channels.
#pragma once

#include <cstdint>
#include <map>

#include "sim/hw/devices/block.h"

namespace sim {

class Bus;

class LcdController : public Pxa32Block {
  public:
    LcdController(Bus& bus, bool pxa27x);

    void reset() override;

    // Loads channel registers from the frame descriptor at descriptorPa
    // (next descriptor, source, id, command), as the controller does when
    // it fetches a descriptor.
    void loadChannel(unsigned channel, uint32_t descriptorPa);

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;
    void restoreReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    bool known(uint32_t off) const;

    Bus& bus_;
    bool pxa27x_;
    std::map<uint32_t, uint32_t> regs_;
};

} // namespace sim
