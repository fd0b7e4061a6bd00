// The XScale core's coprocessor registers: coprocessor 15 (system control,
// translation, fault status, the debug unit's breakpoint registers) and
// coprocessor 14 (clock configuration, power mode, performance monitor and
// the debug unit's control registers), as (coprocessor, CRn, CRm, opcode 2)
// of MRC / MCR, and the bits the program and the simulation act on.
//
// Part of the register map (platform/regs/, the form in regdef.h): numbers
// and bits defined once, with the names of the XScale core developer's
// manual; the bits for C++ and the ARM code (CP15_name, CP14_name there).
#pragma once

#include "platform/regs/regdef.h"

#ifndef __ASSEMBLER__
namespace xscale {

struct CoprocRegister {
    uint8_t cp, crn, crm, opc2;
};

namespace cp15 {
constexpr CoprocRegister ID{15, 0, 0, 0};
constexpr CoprocRegister CACHE_TYPE{15, 0, 0, 1};
constexpr CoprocRegister CONTROL{15, 1, 0, 0};
constexpr CoprocRegister AUXCTRL{15, 1, 0, 1};
constexpr CoprocRegister TTB{15, 2, 0, 0};
constexpr CoprocRegister DACR{15, 3, 0, 0};
constexpr CoprocRegister FSR{15, 5, 0, 0};
constexpr CoprocRegister FAR{15, 6, 0, 0};
// TLB operations (register 8): invalidate the instruction and data TLBs
// (CRm 7), one of them (CRm 5, 6), all or one entry.
constexpr CoprocRegister TLB{15, 8, 7, 0};
constexpr CoprocRegister PID{15, 13, 0, 0};
// The debug unit's breakpoint registers: data breakpoint addresses and their
// control, instruction breakpoint addresses.
constexpr CoprocRegister DBR0{15, 14, 0, 0};
constexpr CoprocRegister DBR1{15, 14, 3, 0};
constexpr CoprocRegister DBCON{15, 14, 4, 0};
constexpr CoprocRegister IBCR0{15, 14, 8, 0};
constexpr CoprocRegister IBCR1{15, 14, 9, 0};
constexpr CoprocRegister CPAR{15, 15, 1, 0};

// Cache operations (register 7): invalidate the instruction cache (CRm 5),
// both caches (CRm 7); opcode 2 = 0 all of it, 1 one line by address.
constexpr uint8_t C7_ICACHE = 5, C7_BOTH_CACHES = 7;
} // namespace cp15

namespace cp14 {
// Performance monitor of the second core generation (PXA27x).
constexpr CoprocRegister PMNC{14, 0, 1, 0};
constexpr CoprocRegister CCNT{14, 1, 1, 0};
constexpr CoprocRegister INTEN{14, 4, 1, 0};
constexpr CoprocRegister FLAG{14, 5, 1, 0};
constexpr CoprocRegister EVTSEL{14, 8, 1, 0};
constexpr CoprocRegister PMN0{14, 0, 2, 0};
constexpr CoprocRegister PMN1{14, 1, 2, 0};
constexpr CoprocRegister PMN2{14, 2, 2, 0};
constexpr CoprocRegister PMN3{14, 3, 2, 0};
// Performance monitor of the first core generation (PXA25x, PXA26x).
constexpr CoprocRegister PMNC_GEN1{14, 0, 0, 0};
constexpr CoprocRegister CCNT_GEN1{14, 1, 0, 0};
constexpr CoprocRegister PMN0_GEN1{14, 2, 0, 0};
constexpr CoprocRegister PMN1_GEN1{14, 3, 0, 0};
// Clock and power management.
constexpr CoprocRegister CCLKCFG{14, 6, 0, 0};
constexpr CoprocRegister PWRMODE{14, 7, 0, 0};
// The debug unit's control and trace registers.
constexpr CoprocRegister TX{14, 8, 0, 0};
constexpr CoprocRegister RX{14, 9, 0, 0};
constexpr CoprocRegister DCSR{14, 10, 0, 0};
constexpr CoprocRegister TBREG{14, 11, 0, 0};
constexpr CoprocRegister CHKPT0{14, 12, 0, 0};
constexpr CoprocRegister CHKPT1{14, 13, 0, 0};
constexpr CoprocRegister TXRXCTRL{14, 14, 0, 0};
} // namespace cp14

} // namespace xscale
#endif

// clang-format off
// Control register bits.
REGS_CONST(xscale::cp15, CP15, CONTROL_M, REGS_BIT(0))  // MMU
REGS_CONST(xscale::cp15, CP15, CONTROL_C, REGS_BIT(2))  // data cache
REGS_CONST(xscale::cp15, CP15, CONTROL_I, REGS_BIT(12)) // instruction cache
REGS_CONST(xscale::cp15, CP15, CONTROL_V, REGS_BIT(13)) // high vectors
// Fault status: a debug event.
REGS_CONST(xscale::cp15, CP15, FSR_D, REGS_BIT(9))
REGS_CONST(xscale::cp15, CP15, FSR_STATUS_MASK, 0x20F) // D and the status field
REGS_CONST(xscale::cp15, CP15, FSR_DEBUG_STATUS, 0x2)  // status of a debug event
// DBCON: M (DBR1 masks DBR0), E0 and E1 (each: 1 stores, 2 any, 3 loads).
REGS_CONST(xscale::cp15, CP15, DBCON_M, REGS_BIT(8))
REGS_CONST(xscale::cp15, CP15, DBCON_E0_SHIFT, 0)
REGS_CONST(xscale::cp15, CP15, DBCON_E1_SHIFT, 2)
REGS_CONST(xscale::cp15, CP15, DBCON_E_STORE, 1)
REGS_CONST(xscale::cp15, CP15, DBCON_E_ANY, 2)
REGS_CONST(xscale::cp15, CP15, DBCON_E_LOAD, 3)
// IBCR: bit 0 enables, the address is in bits 31..1.
REGS_CONST(xscale::cp15, CP15, IBCR_E, REGS_BIT(0))

// PMNC: E enables the counters, P and C reset the event and clock counters,
// D divides the clock counter by 64.
REGS_CONST(xscale::cp14, CP14, PMNC_E, REGS_BIT(0))
REGS_CONST(xscale::cp14, CP14, PMNC_P, REGS_BIT(1))
REGS_CONST(xscale::cp14, CP14, PMNC_C, REGS_BIT(2))
REGS_CONST(xscale::cp14, CP14, PMNC_D, REGS_BIT(3))
// DCSR: GE enables the debug unit, H chooses halt mode (clear: monitor
// mode), MOE tells the method of entry of the last debug event.
REGS_CONST(xscale::cp14, CP14, DCSR_GE, REGS_BIT(31))
REGS_CONST(xscale::cp14, CP14, DCSR_H, REGS_BIT(30))
REGS_CONST(xscale::cp14, CP14, DCSR_MOE_SHIFT, 2)
REGS_CONST(xscale::cp14, CP14, DCSR_MOE_MASK, 7 << 2)
REGS_CONST(xscale::cp14, CP14, MOE_INSTRUCTION_BREAKPOINT, 1)
REGS_CONST(xscale::cp14, CP14, MOE_DATA_BREAKPOINT, 2)
// clang-format on
