#include "sim/hw/devices/usbhost.h"

#include "platform/regs/usbhost.h"

namespace sim {

using namespace pxa::uhc;

UsbHost::UsbHost(std::function<uint64_t()> now) : now_(std::move(now)) {
    UsbHost::reset();
}

void UsbHost::reset() {
    regs_.clear();
    regs_[UHCFMI] = FMI_DEFAULT;
    regs_[UHCLS] = 0x628;
    // NDP = 3, power switching per port, over-current protection per port,
    // power-on to power-good time 4 x 2 ms.
    regs_[UHCRHDA] = 0x04000903;
    regs_[UHCRHDB] = 0x00000000;
    regs_[UHCHR] = 0x00000000;
    frameBase_ = 0;
    frameBaseNs_ = now_ ? now_() : 0;
}

uint32_t UsbHost::frameNumber() const {
    const uint64_t now = now_ ? now_() : 0;
    const uint64_t ms = now > frameBaseNs_ ? (now - frameBaseNs_) / 1000000 : 0;
    return (frameBase_ + uint32_t(ms)) & 0xFFFF;
}

uint32_t UsbHost::readReg(uint32_t off) {
    if (off == UHCREV) return REVISION;
    if (off == UHCFMN) return frameNumber();
    if (off > UHCHIT) return 0;
    auto it = regs_.find(off);
    return it == regs_.end() ? 0 : it->second;
}

void UsbHost::writeReg(uint32_t off, uint32_t value, uint32_t m) {
    if (off == UHCREV || off == UHCFMN || off > UHCHIT) return;
    if (off == UHCCOMS && (value & m & COMS_HCR)) {
        reset(); // the reset completes at once, HCR reads 0 again
        return;
    }
    if (off == UHCINTS) {
        uint32_t& r = regs_[off];
        r &= ~(value & m); // write 1 to clear
        return;
    }
    uint32_t& r = regs_[off];
    r = merge(r, value, m);
}

void UsbHost::restoreReg(uint32_t off, uint32_t value, uint32_t m) {
    if (off == UHCREV || off > UHCHIT) return;
    if (off == UHCFMN) {
        // The frame number goes on counting from the captured one.
        frameBase_ = merge(frameNumber(), value, m) & 0xFFFF;
        frameBaseNs_ = now_ ? now_() : 0;
        return;
    }
    // Interrupt status as captured; a set HCR in UHCCOMS resets nothing.
    uint32_t& r = regs_[off];
    r = merge(r, value, m);
}

} // namespace sim
