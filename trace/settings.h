// The settings of interrupt and memory-access tracing (WI): what to ignore,
// which addresses the data breakpoints watch and which instructions the
// instruction breakpoints stop at.
#pragma once

#include <cstdint>

struct TraceSettings {
    uint32_t ignoredInterrupts[154 / 32 + 1] = {}; // II: bit per interrupt source, 0..154
    uint32_t irqGpio = 1;                          // demultiplex the GPIO interrupt
    uint32_t trace = 0xFFFFFFFF;                   // data breakpoint address (DBR0)
    uint32_t traceMask = 0;                        // mask of DBR0 (in DBR1), 0: none
    uint32_t trace2 = 0xFFFFFFFF;                  // second address (DBR1), without a mask
    uint32_t traceType = 2;                        // 1 stores, 2 loads or stores, 3 loads
    uint32_t trace2Type = 2;
    // Pc addresses not to report: word 0 is one more than the number of them.
    uint32_t traceIgnore[64] = {1};
    uint32_t insn = 0xFFFFFFFF; // instruction breakpoint (IBCR0)
    uint32_t insnReenable = 0xFFFFFFFF;
    uint32_t insnReg1 = 0;
    uint32_t insnReg2 = 1;
    uint32_t insn2 = 0xFFFFFFFF; // second instruction breakpoint (IBCR1)
    uint32_t insn2Reenable = 0xFFFFFFFF;
    uint32_t insn2Reg1 = 0;
    uint32_t insn2Reg2 = 1;
};

extern TraceSettings traceSettings;
