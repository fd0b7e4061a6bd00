// The rows of tracing: the WI command and its settings.
#pragma once

#include "script/command.h"
#include "script/variable.h"
#include "trace/settings.h"
#include "trace/wi.h"

namespace traceRows {

// --- commands
inline constexpr Command wi{"WI|RQ", "N", u"Expected <seconds>", nullptr,
                            [](CommandCall& c) { wiRun(c.numbers[0]); }};

// --- variables
inline constexpr varEntry ignoredInterrupts{"II", "The list of interrupts to ignore during WI",
                                            bitsetOf(traceSettings.ignoredInterrupts, 154)};
inline constexpr varEntry irqGpio{"IRQGPIO", "Turns on/off interrupt handler gpio irq demuxing",
                                  IntStorage{&traceSettings.irqGpio}};
inline constexpr varEntry trace{"TRACE", "Memory location to trace during WI",
                                IntStorage{&traceSettings.trace}};
inline constexpr varEntry traceMask{"TRACEMASK", "Memory location mask to apply to TRACE during WI",
                                    IntStorage{&traceSettings.traceMask}};
inline constexpr varEntry trace2{"TRACE2",
                                 "Second memory location to trace during WI (only if no mask)",
                                 IntStorage{&traceSettings.trace2}};
inline constexpr varEntry traceType{"TRACETYPE", "1=store only, 2=loads or stores, 3=loads only",
                                    IntStorage{&traceSettings.traceType}};
inline constexpr varEntry trace2Type{"TRACE2TYPE", "1=store only, 2=loads or stores, 3=loads only",
                                     IntStorage{&traceSettings.trace2Type}};
inline constexpr varEntry traceIgnore{"TRACEIGNORE", "List of pc addresses to ignore when tracing",
                                      intListOf(traceSettings.traceIgnore)};
inline constexpr varEntry insn{"INSN", "Instruction address to monitor during WI",
                               IntStorage{&traceSettings.insn}};
inline constexpr varEntry insnReenable{"INSNREENABLE",
                                       "Instruction address to reenable breakpoint after INSN",
                                       IntStorage{&traceSettings.insnReenable}};
inline constexpr varEntry insnReg1{"INSNREG1", "Register to report during INSN breakpoint",
                                   IntStorage{&traceSettings.insnReg1}};
inline constexpr varEntry insnReg2{"INSNREG2", "Second register to report during INSN breakpoint",
                                   IntStorage{&traceSettings.insnReg2}};
inline constexpr varEntry insn2{"INSN2", "Second instruction address to monitor during WI",
                                IntStorage{&traceSettings.insn2}};
inline constexpr varEntry insn2Reenable{"INSN2REENABLE",
                                        "Instruction address to reenable breakpoint after INSN2",
                                        IntStorage{&traceSettings.insn2Reenable}};
inline constexpr varEntry insn2Reg1{"INSN2REG1", "Register to report during INSN2 breakpoint",
                                    IntStorage{&traceSettings.insn2Reg1}};
inline constexpr varEntry insn2Reg2{"INSN2REG2",
                                    "Second register to report during INSN2 breakpoint",
                                    IntStorage{&traceSettings.insn2Reg2}};

} // namespace traceRows
