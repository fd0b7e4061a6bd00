// PXA I2S controller: SACR0/SACR1 control, SASR0 status (transmit FIFO not
// full, receive FIFO empty: samples leave at once and none arrive), the
// interrupt mask and clear registers and the clock divider SADIV. Data
// written to SADR is dropped; SADR reads 0.
#pragma once

#include <cstdint>

#include "sim/hw/devices/block.h"

namespace sim {

class I2s : public PlainBlock {
  public:
    I2s();

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;
};

} // namespace sim
