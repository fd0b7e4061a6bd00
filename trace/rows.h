// The rows of tracing: the WI command and its settings.
#pragma once

#include "script/command.h"
#include "script/variable.h"
#include "trace/settings.h"
#include "trace/wi.h"

namespace traceRows {

// --- commands
inline constexpr Command wi{
    "WI|RQ",
    "N",
    u"Expected <seconds>",
    nullptr,
    [](CommandCall& c) { wiRun(c.numbers[0]); },
    {"<seconds>",
     "Traces for the period: puts the program's own IRQ and abort handlers in front of the "
     "system's and prints every interrupt source that fires (II names those to leave out; "
     "IRQGPIO splits the GPIO interrupts by pin), every access to the locations TRACE and "
     "TRACE2 and every execution of INSN and INSN2, with the registers asked for; then "
     "restores the handlers and prints a summary. The period is counted in units of the coarse "
     "clock (0.84 s), without an upper limit.",
     "WI 10"}};

// --- variables
inline constexpr varEntry ignoredInterrupts{"II", "The list of interrupts to ignore during WI",
                                            bitsetOf(traceSettings.ignoredInterrupts, 154)};
// With the split on, a pin is recorded as source 34 plus its number, so the report prints source
// 39 as gpio 5; otherwise the pins share source 10, GPIOx.
inline constexpr varEntry irqGpio{"IRQGPIO", "Turns on/off interrupt handler gpio irq demuxing",
                                  IntStorage{&traceSettings.irqGpio}};
inline constexpr varEntry trace{"TRACE", "Memory location to trace during WI",
                                IntStorage{&traceSettings.trace}};
// The mask occupies DBR1, the register TRACE2 needs, so the two exclude each other. On XScale a
// set mask bit is left out of the comparison: 0xFF with TRACE at 0x40E00000 covers 0x40E00000 to
// 0x40E000FF.
inline constexpr varEntry traceMask{"TRACEMASK", "Memory location mask to apply to TRACE during WI",
                                    IntStorage{&traceSettings.traceMask}};
inline constexpr varEntry trace2{"TRACE2",
                                 "Second memory location to trace during WI (only if no mask)",
                                 IntStorage{&traceSettings.trace2}};
// Numbered like the enable field of the XScale debug control register, where 0 turns the
// breakpoint off.
inline constexpr varEntry traceType{"TRACETYPE", "1=store only, 2=loads or stores, 3=loads only",
                                    IntStorage{&traceSettings.traceType}};
inline constexpr varEntry trace2Type{"TRACE2TYPE", "1=store only, 2=loads or stores, 3=loads only",
                                     IntStorage{&traceSettings.trace2Type}};
// Word 0 holds the count plus one: 1 for an empty list, 3 for two addresses. The 64 words leave
// room for 63 addresses.
inline constexpr varEntry traceIgnore{"TRACEIGNORE", "List of pc addresses to ignore when tracing",
                                      intListOf(traceSettings.traceIgnore)};
inline constexpr varEntry insn{"INSN", "Instruction address to monitor during WI",
                               IntStorage{&traceSettings.insn}};
// An instruction breakpoint traps before its instruction runs, so returning with it still armed
// would trap again at once; it is armed again at this second address.
inline constexpr varEntry insnReenable{"INSNREENABLE",
                                       "Instruction address to reenable breakpoint after INSN",
                                       IntStorage{&traceSettings.insnReenable}};
// A register number, not a value. The saved frame holds r0 to r12, then the exception's link
// register, so its word 13 is not sp.
inline constexpr varEntry insnReg1{"INSNREG1", "Register to report during INSN breakpoint",
                                   IntStorage{&traceSettings.insnReg1}};
inline constexpr varEntry insnReg2{"INSNREG2", "Second register to report during INSN breakpoint",
                                   IntStorage{&traceSettings.insnReg2}};
// Hits carry the same entry code as those of INSN; the pc in the printed line tells them apart.
inline constexpr varEntry insn2{"INSN2", "Second instruction address to monitor during WI",
                                IntStorage{&traceSettings.insn2}};
inline constexpr varEntry insn2Reenable{"INSN2REENABLE",
                                        "Instruction address to reenable breakpoint after INSN2",
                                        IntStorage{&traceSettings.insn2Reenable}};
inline constexpr varEntry insn2Reg1{"INSN2REG1", "Register to report during INSN2 breakpoint",
                                    IntStorage{&traceSettings.insn2Reg1}};
// The defaults 0 and 1 select r0 and r1, the first two arguments when INSN2 is a function's entry.
inline constexpr varEntry insn2Reg2{"INSN2REG2",
                                    "Second register to report during INSN2 breakpoint",
                                    IntStorage{&traceSettings.insn2Reg2}};

} // namespace traceRows
