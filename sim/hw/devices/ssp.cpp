#include "sim/hw/devices/ssp.h"

#include "platform/regs/ssp.h"

namespace sim {

using namespace pxa::ssp;

Ssp::Ssp() : PlainBlock({{SSSR, SSSR_TNF}}) {}

uint32_t Ssp::readReg(uint32_t off) {
    if (off == SSDR) return 0;
    return PlainBlock::readReg(off);
}

void Ssp::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    if (off == SSDR) return;
    if (off == SSSR) {
        // Only the sticky status bits (ROR 7, PINT 18, TINT 19, EOC 20,
        // TUR 21, BCE 23) clear on a written 1.
        reg(SSSR) &= ~(value & m & 0x00BC0080);
        return;
    }
    PlainBlock::writeReg(off, value, m);
}

} // namespace sim
