#include "sim/hw/devices/clocks.h"

#include "platform/regs/clocks.h"

namespace sim {

using namespace pxa::clk;

ClockManager::ClockManager(bool pxa27x) : pxa27x_(pxa27x) {
    ClockManager::reset();
}

void ClockManager::reset() {
    if (pxa27x_) {
        // Power-on state: L = 8, 2N = 2 (104 MHz run mode), every unit clocked.
        cccr_ = 0x00000108;
        ccsr_ = CCSR_CPLCK | CCSR_PPLCK | 0x108;
        cken_ = 0x01FFFFFF;
        oscc_ = 0;
    } else {
        cccr_ = 0x00000121; // L index 1 (x27), M x1, N x1.0: 99.5 MHz
        cken_ = 0x00017DEF;
        oscc_ = 0;
    }
}

uint32_t ClockManager::readReg(uint32_t off) {
    switch (off) {
    case CCCR: return cccr_;
    case CKEN: return cken_;
    case OSCC: return oscc_;
    case CCSR: return pxa27x_ ? ccsr_ : 0;
    }
    return 0;
}

void ClockManager::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    switch (off) {
    case CCCR: cccr_ = merge(cccr_, value, m); break;
    case CKEN: cken_ = merge(cken_, value, m); break;
    case OSCC:
        // OON is write-once-to-set; OOK follows it once the oscillator runs.
        oscc_ = merge(oscc_, value, m) | (oscc_ & OSCC_OON);
        if (oscc_ & OSCC_OON) oscc_ |= OSCC_OOK;
        break;
    case CCSR:
        if (pxa27x_) ccsr_ = merge(ccsr_, value, m);
        break;
    }
}

void ClockManager::restoreReg(uint32_t off, uint32_t value, uint32_t m) {
    // OSCC as it read: OON and OOK exactly as captured.
    if (off == OSCC)
        oscc_ = merge(oscc_, value, m);
    else
        writeReg(off, value, m);
}

} // namespace sim
