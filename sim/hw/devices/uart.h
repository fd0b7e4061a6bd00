// PXA UART (16550 compatible, registers on 32-bit boundaries): FFUART,
// BTUART, STUART and, on the PXA26x, HWUART.
//
// LCR bit 7 (DLAB) switches offsets +0 and +4 from RBR/THR and IER to the
// divisor latches DLL and DLH. Transmission is instant: a byte written to
// THR is appended to the transmitted bytes and the transmitter is empty
// again (LSR THRE and TEMT stay set). Received bytes come from receive()
// and are read from RBR. The unit's interrupt source is raised while IER
// enables a condition that holds (data ready, transmitter empty) and the
// unit is enabled (IER UUE).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "sim/hw/devices/block.h"

namespace sim {

class IntController;

class Uart : public Pxa32Block {
  public:
    Uart(IntController& icu, unsigned irqSource);

    void reset() override;

    // Programs the port as a running driver leaves it: divisor latch,
    // 8 data bits, no parity, 1 stop bit, FIFOs and unit enabled.
    void configure(uint16_t divisor, uint8_t lcr = 0x03);
    uint16_t divisor() const { return uint16_t(dlh_ << 8 | dll_); }

    void receive(const std::string& bytes);
    const std::string& transmitted() const { return tx_; }
    void restore(uint32_t offset, const uint8_t* bytes, uint32_t n) override;

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;
    void restoreReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    uint32_t iir() const;
    void updateSource();

    IntController& icu_;
    unsigned source_;
    uint8_t dll_ = 0, dlh_ = 0, ier_ = 0, fcr_ = 0, lcr_ = 0, mcr_ = 0, msr_ = 0, spr_ = 0;
    uint32_t isr_ = 0, for_ = 0, abr_ = 0, acr_ = 0;
    bool thrInterrupt_ = false; // transmitter-empty interrupt not yet acknowledged
    std::deque<uint8_t> rx_;
    std::string tx_;
};

} // namespace sim
