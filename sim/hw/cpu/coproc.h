// Coprocessor registers that the core model lacks or that must not reach the
// emulator, served by trapping the MCR / MRC instructions.
//
// Each register is one row: its name from the XScale manual, where it sits
// (coprocessor, CRn, CRm, opcode 2), the core generations that have it, and
// what a read and a write do. The trap looks the access up in the rows of the
// debug unit (debug_unit.h) first, then in the rows here; an access that no
// row serves goes to the emulator's own coprocessor model.
#pragma once

#include <cstdint>
#include <map>
#include <span>

#include "sim/hw/cpu/arm.h"

namespace sim {

class CpuCore;

// Core generations: the first XScale core (PXA25x, PXA26x) and the second
// (PXA27x).
enum CoreGeneration : uint8_t { kGeneration1 = 1, kGeneration2 = 2, kBothGenerations = 3 };

constexpr int8_t kAny = -1; // a CRn, CRm or opcode 2 field that matches every value

struct CoprocRow {
    const char* name;
    uint8_t cp;
    int8_t crn, crm, opc2;
    uint8_t generations;
    // Null: the direction is not trapped (reads of the translation table
    // base, for instance, are served by the emulator).
    uint32_t (*read)(CpuCore& core, const arm::CoprocInsn& access);
    void (*write)(CpuCore& core, const arm::CoprocInsn& access, uint32_t value);
};

// The first row of rows that serves the access in its direction, or null.
const CoprocRow* findCoprocRow(std::span<const CoprocRow> rows, const arm::CoprocInsn& access,
                               bool generation2);

// Coprocessor 14 (clock configuration, power mode, performance monitor) and
// the recorded coprocessor 15 control registers.
struct CoprocRegisters {
    uint32_t control = 0x0000387D; // MMU, caches, write buffer, BTB, high vectors
    uint32_t auxControl = 0;
    uint32_t cclkcfg = 0x0000000B;
    uint32_t pwrmode = 0;
    uint32_t pmnc = 0, inten = 0, flag = 0, evtsel = 0;
    uint32_t pmn[4] = {};
    uint64_t ccntValue = 0;             // counter value at ccntMark
    uint64_t ccntMark = 0;              // core cycle count when ccntValue was taken
    std::map<uint32_t, uint32_t> other; // coprocessor 14 without a model: (crn << 4 | crm) -> value

    // The rows of these registers.
    static std::span<const CoprocRow> rows();
};

} // namespace sim
