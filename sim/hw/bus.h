// The physical address space: RAM, flash and the register blocks.
//
// An access to an address that nothing backs reads 0 and is logged, like a
// bus that answers with zeros; a write there is dropped and logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/handheld.h"

namespace sim {

// A register block. Offsets are from the block's base; size is 1, 2 or 4.
class Device {
  public:
    virtual ~Device() = default;
    virtual uint32_t read(uint32_t offset, unsigned size) = 0;
    virtual void write(uint32_t offset, uint32_t value, unsigned size) = 0;
    virtual void reset() {}
    // Takes bytes captured from a real device's block, [offset, offset + n)
    // as read there, as the block's state: each register then reads back what
    // was captured, and nothing a write would cause happens (a captured
    // status bit is kept, not cleared). The default writes the bytes, which
    // is right for registers that hold what is written.
    virtual void restore(uint32_t offset, const uint8_t* bytes, uint32_t n) {
        for (uint32_t i = 0; i < n; i++)
            write(offset + i, bytes[i], 1);
    }
};

class Bus {
  public:
    struct Region {
        std::string name;
        uint32_t base;
        uint32_t size;  // bytes; base + size may be 2^32 exactly
        uint8_t* host;  // RAM and flash: host storage; registers: null
        Device* device; // registers: the block; RAM and flash: null
        // Host storage that is a private anonymous mapping (RAM), whose
        // never-touched pages read as zeros.
        bool anonymous = false;
    };

    explicit Bus(Handheld& machine);

    // Memory backed by host storage (RAM, flash). host must stay valid and be
    // 4 KB aligned; size a multiple of 4 KB. anonymous: the storage is a
    // private anonymous mapping (see Region).
    void attachMemory(const std::string& name, uint32_t base, uint32_t size, uint8_t* host,
                      bool anonymous = false);
    // A register block.
    void attachDevice(const std::string& name, uint32_t base, uint32_t size, Device& device);

    uint32_t read(uint32_t pa, unsigned size);
    void write(uint32_t pa, uint32_t value, unsigned size);
    uint8_t read8(uint32_t pa) { return uint8_t(read(pa, 1)); }
    uint16_t read16(uint32_t pa) { return uint16_t(read(pa, 2)); }
    uint32_t read32(uint32_t pa) { return read(pa, 4); }
    void write8(uint32_t pa, uint8_t v) { write(pa, v, 1); }
    void write16(uint32_t pa, uint16_t v) { write(pa, v, 2); }
    void write32(uint32_t pa, uint32_t v) { write(pa, v, 4); }

    // The region holding pa, or null.
    const Region* find(uint32_t pa) const;
    // Whether every byte of [pa, pa + size) is backed by some region.
    bool backed(uint32_t pa, uint32_t size) const;
    // Host storage for [pa, pa + size) when it lies within one memory region.
    uint8_t* hostPointer(uint32_t pa, uint32_t size) const;
    // Copies [pa, pa + size) of one memory region to dst, without committing
    // host pages of RAM that were never touched; false (nothing copied) when
    // the range is not within one memory region.
    bool copyOut(uint8_t* dst, uint32_t pa, uint32_t size) const;

    const std::vector<Region>& regions() const { return regions_; }

    // Number of accesses that hit nothing (for tests and the log).
    uint64_t unbackedAccesses() const { return unbacked_; }

  private:
    void attach(Region region);
    const Region* findRange(uint32_t pa, uint32_t size) const;
    void unbackedAccess(const char* what, uint32_t pa, unsigned size, uint32_t value);

    [[maybe_unused]] Handheld& machine_;
    std::vector<Region> regions_; // sorted by base
    uint64_t unbacked_ = 0;
    // The largest memory region (RAM), checked first on every access.
    uint32_t fastBase_ = 0, fastSize_ = 0;
    uint8_t* fastHost_ = nullptr;
    bool fastAnonymous_ = false;
};

} // namespace sim
