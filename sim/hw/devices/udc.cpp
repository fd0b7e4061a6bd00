/*
 * Filters writes ahead of the plain register store: status bits clear on a written 1, the frame
 * number ignores them.
 */
#include "sim/hw/devices/udc.h"

#include "platform/regs/udc.h"

namespace sim {

using namespace pxa::udc;

void UsbDevice::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    if (off == UDCISR0 || off == UDCISR1 || off == UDCOTGISR) {
        reg(off) &= ~(value & m);
        return;
    }
    if (off == UDCFNR) return; // read-only
    PlainBlock::writeReg(off, value, m);
}

} // namespace sim
