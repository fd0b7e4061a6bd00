#include "board/asic3.h"

#include "board/machine_identity.h"
#include "platform/regs/asic3.h"

namespace {

// x >> s, or x << -s for a negative s, by at most 31 places; the right
// shift is arithmetic, on x taken as signed.
uint32_t spread(uint32_t x, int64_t s) {
    if (s >= 0) return uint32_t(int32_t(x) >> (s > 31 ? 31 : s));
    return x << (-s > 31 ? 31 : -s);
}

// 2 - busShift: a negative bus shift spreads the registers further apart.
int64_t shiftOf(uint32_t busShift) {
    return 2 - int64_t(int32_t(busShift));
}

} // namespace

uint32_t asic3BusOffset(uint32_t busShift, uint32_t offset) {
    return spread(offset, shiftOf(busShift));
}

uint32_t asic3RegAddress(uint32_t offset) {
    return machineIdentity.asic3.gpioBase + asic3BusOffset(machineIdentity.asic3.busShift, offset);
}

uint32_t asic3GpioOffset(uint32_t busShift, unsigned bank, uint32_t reg) {
    return (asic3BusOffset(busShift, asic3::GPIO_BANK_STRIDE) * bank +
            asic3BusOffset(busShift, reg)) &
           ~1u;
}

uint32_t asic3SdOffset(uint32_t busShift, uint32_t o, uint32_t blockBase) {
    return 2 * spread(o + blockBase, shiftOf(busShift) + 1);
}

uint32_t asic3SdShownOffset(uint32_t busShift, uint32_t o, uint32_t blockBase) {
    return asic3BusOffset(busShift, o + blockBase);
}
