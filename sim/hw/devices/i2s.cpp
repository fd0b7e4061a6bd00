#include "sim/hw/devices/i2s.h"

#include "platform/regs/i2s.h"

namespace sim {

using namespace pxa::i2s;

I2s::I2s() : PlainBlock({{SASR0, SASR0_TNF}, {SADIV, SADIV_RESET}}) {}

uint32_t I2s::readReg(uint32_t off) {
    if (off == SADR) return 0;
    if (off == SAICR) return 0; // write-only
    return PlainBlock::readReg(off);
}

void I2s::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    switch (off) {
    case SADR: return;
    case SASR0: return; // read-only
    case SAICR:
        // Clears the underrun / overrun status bits (TUR bit 5, ROR bit 6).
        reg(SASR0) &= ~(value & m & 0x60);
        return;
    default: PlainBlock::writeReg(off, value, m);
    }
}

} // namespace sim
