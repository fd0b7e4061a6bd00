// PXA USB device controller: UDCCR, the interrupt registers, the frame
// number and the port 2 / port 3 output configuration (UP2OCR, UP3OCR),
// with the endpoint registers. The registers hold what is written; no
// device traffic is simulated. UDCISR0/1 and UDCOTGISR are write-one-to-clear.
#pragma once

#include <cstdint>

#include "sim/hw/devices/block.h"

namespace sim {

class UsbDevice : public PlainBlock {
  public:
    UsbDevice() = default;

  protected:
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;
    void restoreReg(uint32_t off, uint32_t value, uint32_t mask) override {
        PlainBlock::writeReg(off, value, mask); // status and frame number as captured
    }
};

} // namespace sim
