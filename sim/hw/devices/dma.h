// PXA DMA controller: per channel DCSR and the descriptor registers
// (DDADR, DSADR, DTADR, DCMD), the request-to-channel map (DRCMR), DALGN,
// DPCSR, DRQSR and DINT. Transfers are not performed: a channel keeps what
// was programmed. DCSR's interrupt status bits (BUSERRINTR, STARTINTR,
// ENDINTR) are write-one-to-clear, STOPINTR shows a channel that is not
// running; DINT collects the channels with an interrupt, which raises the
// DMA interrupt source.
#pragma once

#include <cstdint>
#include <map>

#include "sim/hw/devices/block.h"

namespace sim {

class IntController;

class DmaController : public Pxa32Block {
  public:
    DmaController(IntController& icu, bool pxa27x);
    void reset() override;

  protected:
    uint32_t readReg(uint32_t off) override;
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override;

  private:
    uint32_t dint() const;
    void updateSource();

    IntController& icu_;
    unsigned channels_;
    bool pxa27x_;
    uint32_t dcsr_[32] = {};
    std::map<uint32_t, uint32_t> regs_; // everything else
};

} // namespace sim
