// Base classes of the register models.
//
// Pxa32Block: a block of 32-bit registers, as all PXA on-chip peripherals
// are. A byte or halfword access reaches the lanes of the addressed word:
// a read returns those lanes, a write passes the lanes it drives as a byte
// mask, so that a model can merge them (plain registers) or apply them
// (write-one-to-clear status registers) without touching the other lanes.
//
// PlainBlock: registers that hold what is written, with reset values, for
// the blocks whose side effects the simulation does not need.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>

#include "sim/hw/bus.h"

namespace sim {

class Pxa32Block : public Device {
  public:
    uint32_t read(uint32_t offset, unsigned size) override {
        const unsigned shift = (offset & 3) * 8;
        const uint32_t word = readReg(offset & ~3u);
        return size >= 4 ? word : (word >> shift) & laneMask(size);
    }
    void write(uint32_t offset, uint32_t value, unsigned size) override {
        const unsigned shift = (offset & 3) * 8;
        if (size >= 4) {
            writeReg(offset & ~3u, value, 0xFFFFFFFF);
            return;
        }
        writeReg(offset & ~3u, (value & laneMask(size)) << shift, laneMask(size) << shift);
    }
    // Gathers the captured bytes into the words they cover and hands each to
    // restoreReg with the lanes the capture holds.
    void restore(uint32_t offset, const uint8_t* bytes, uint32_t n) override {
        for (uint32_t i = 0; i < n;) {
            const uint32_t off = (offset + i) & ~3u;
            uint32_t value = 0, mask = 0;
            for (; i < n && ((offset + i) & ~3u) == off; i++) {
                const unsigned shift = ((offset + i) & 3) * 8;
                value |= uint32_t(bytes[i]) << shift;
                mask |= 0xFFu << shift;
            }
            restoreReg(off, value, mask);
        }
    }

  protected:
    // off is 4-aligned; mask has the bits of the lanes the access drives.
    virtual uint32_t readReg(uint32_t off) = 0;
    virtual void writeReg(uint32_t off, uint32_t value, uint32_t mask) = 0;
    // A captured register value as state (see Device::restore); by default
    // the register holds what is written.
    virtual void restoreReg(uint32_t off, uint32_t value, uint32_t mask) {
        writeReg(off, value, mask);
    }

    static uint32_t merge(uint32_t old, uint32_t value, uint32_t mask) {
        return (old & ~mask) | (value & mask);
    }
    static uint32_t laneMask(unsigned size) { return size == 1 ? 0xFFu : 0xFFFFu; }
};

class PlainBlock : public Pxa32Block {
  public:
    using Resets = std::initializer_list<std::pair<uint32_t, uint32_t>>;
    explicit PlainBlock(Resets resets = {}) : resets_(resets.begin(), resets.end()) {
        PlainBlock::reset();
    }
    void reset() override { regs_ = resets_; }

  protected:
    uint32_t readReg(uint32_t off) override {
        auto it = regs_.find(off);
        return it == regs_.end() ? 0 : it->second;
    }
    void writeReg(uint32_t off, uint32_t value, uint32_t mask) override {
        uint32_t& r = regs_[off];
        r = merge(r, value, mask);
    }
    uint32_t& reg(uint32_t off) { return regs_[off]; }

  private:
    std::map<uint32_t, uint32_t> resets_;
    std::map<uint32_t, uint32_t> regs_;
};

} // namespace sim
