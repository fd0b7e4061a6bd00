/*
 * Keeps the registers in a sparse map, where one without an entry reads 0. Reads and writes first
 * ask known(), which picks the valid offsets by chip variant.
 */
#include "sim/hw/devices/power.h"

#include "platform/regs/power.h"

namespace sim {

using namespace pxa::pwr;

PowerManager::PowerManager(bool pxa27x) : pxa27x_(pxa27x) {
    PowerManager::reset();
}

void PowerManager::reset() {
    regs_.clear();
    regs_[RCSR] = RCSR_HWR; // power-on: hardware reset
    if (pxa27x_) regs_[PSLR] = 0x00000000;
}

bool PowerManager::known(uint32_t off) const {
    if (off <= RCSR) return pxa27x_ || off != PGSR(3);
    if (!pxa27x_) return off == PMFW_26X;
    return off == PSLR || off == PSTR || off == PVCR || off == PUCR || off == PKWR || off == PKSR ||
           (off >= PCMD(0) && off <= PCMD(31));
}

uint32_t PowerManager::readReg(uint32_t off) {
    if (!known(off)) return 0;
    auto it = regs_.find(off);
    return it == regs_.end() ? 0 : it->second;
}

void PowerManager::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    // Tested before the map is indexed, since regs_[off] would create an entry for the unknown
    // offset.
    if (!known(off)) return;
    uint32_t& r = regs_[off];
    if (off == PSSR || off == PEDR || off == RCSR || (pxa27x_ && off == PKSR)) {
        // Only ones in the lanes selected by m clear bits.
        r &= ~(value & m);
        return;
    }
    r = merge(r, value, m);
}

} // namespace sim
