// ASIC3 companion chip: four 16-pin GPIO banks with interrupt detection,
// clock gating, PWM and LED timers, one-wire master, SD glue, the protection
// text and the compact-flash selection. Registers are 16 bits wide and
// spread on the bus by the board's bus shift.
//
// GPIO: Status shows the pins: the Out latch where Direction is 1 (output),
// the external level elsewhere. A pin change latches in IntStatus when the
// pin is edge triggered (TriggerType 1) on the edge that EdgeTrigger selects
// (1 rising, 0 falling); a level-triggered pin (TriggerType 0) shows in
// IntStatus while it is at the level LevelTrigger selects (1 high). Writing
// IntStatus clears the bits written as 0. The chip's interrupt output is
// active while the global mask enables it and a bank has an unmasked
// IntStatus bit.
//
// Bus behaviour of a 32-bit access (the chip has 16 data lines):
// - bus shift 1 (16-bit bus, registers 2 bytes apart): the memory controller
//   splits it into two halfword accesses, so the low half is the register at
//   the address and the high half the next register;
// - bus shift 2 (the chip on the low 16 lines of a 32-bit bus, registers 4
//   bytes apart): the low half is the register, the high half reads 0 and
//   is not written; a halfword access at +2 of a register reads 0.
// A byte access reaches one byte lane of the register.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/hw/bus.h"

namespace sim {

class Asic3 : public Device {
  public:
    explicit Asic3(unsigned busShift);

    uint32_t read(uint32_t offset, unsigned size) override;
    void write(uint32_t offset, uint32_t value, unsigned size) override;
    void reset() override;
    void restore(uint32_t offset, const uint8_t* bytes, uint32_t n) override;

    unsigned busShift() const { return shift_; }
    // Bytes of bus address space the registers take.
    uint32_t windowSize() const;

    // Registers by their offset at bus shift 2.
    uint16_t reg(uint32_t r) const;
    void writeReg(uint32_t r, uint16_t value);

    // External level of GPIO n (0..63: bank n / 16, bit n % 16).
    void setPin(unsigned n, bool level);
    bool pinState(unsigned n) const;
    void setProtectText(const std::string& text);

    // Called whenever the chip's interrupt output changes.
    void setIrqListener(std::function<void(bool)> listener) { listener_ = std::move(listener); }
    bool irqActive() const;

  private:
    struct Bank {
        uint16_t pins = 0, intStatus = 0;
    };
    // Register offset (shift 2) of a halfword at bus offset; false for none.
    bool decode(uint32_t offset, uint32_t& r) const;
    uint16_t read16(uint32_t offset) const;
    void write16(uint32_t offset, uint16_t value, uint16_t laneMask);
    uint16_t status(unsigned bank) const;
    // Re-evaluates bank b's interrupt status after its pins moved from old.
    void pinsChanged(unsigned b, uint16_t old);
    void notify();

    unsigned shift_;
    std::vector<uint16_t> regs_; // REGISTER_SPACE / 4 registers
    Bank bank_[4];
    bool lastIrq_ = false;
    std::function<void(bool)> listener_;
};

// The SD/SDIO host block beside the ASIC3: 16-bit registers, two bytes apart,
// that hold what is written (a 32-bit access covers two of them).
class Asic3Sdio : public Device {
  public:
    static constexpr uint32_t WINDOW = 0x4000;
    Asic3Sdio() : regs_(WINDOW / 2, 0) {}
    uint32_t read(uint32_t offset, unsigned size) override;
    void write(uint32_t offset, uint32_t value, unsigned size) override;
    void reset() override { std::fill(regs_.begin(), regs_.end(), 0); }

  private:
    std::vector<uint16_t> regs_;
};

} // namespace sim
