// The emulated XScale core (Unicorn), running the program's ARM routines and
// the simulated kernel's own exception handlers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "platform/armblob.h"
#include "platform/sim/handheld.h"

namespace sim {

class Cpu {
  public:
    explicit Cpu(Handheld& machine);
    ~Cpu();

    // Loads the program's ARM module into the program's slot (the code of
    // \brelk.exe) and returns the device address of its first byte.
    uint32_t loadProgramCode(const ArmBlob& blob);
    uint32_t programCodeBase() const { return programCodeBase_; }

    // Runs the routine at entry with the ARM calling convention; privileged
    // selects system mode, otherwise user mode. Returns r0.
    uint32_t call(uint32_t entry, std::initializer_list<uint32_t> args, bool privileged);

    // Main ID register of the core model.
    uint32_t mainId() const;

    // Number of IRQ exceptions the core has taken (tests).
    uint64_t irqCount() const { return irqCount_; }

  private:
    struct Impl;
    Handheld& machine_;
    std::unique_ptr<Impl> impl_;
    uint32_t programCodeBase_ = 0;
    uint64_t irqCount_ = 0;
};

}  // namespace sim
