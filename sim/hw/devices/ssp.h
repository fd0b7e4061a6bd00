// PXA synchronous serial port (SSP1..SSP3 on the PXA27x; SSP, NSSP and ASSP
// on the PXA26x). Control and timing registers hold what is written; SSSR
// shows an idle port with room in the transmit FIFO; data written to SSDR
// is sent at once, SSDR reads 0.
#pragma once

#include <cstdint>

#include "sim/hw/devices/block.h"

namespace sim {

class Ssp : public PlainBlock {
  public:
    Ssp();

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;
};

} // namespace sim
