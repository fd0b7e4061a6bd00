// Coprocessor and CPU registers through the program's ARM routines.
#pragma once

#include <cstdint>

// The low-level routines of memory/lowlevel.S, run on the processor in the
// thread's current mode (the coprocessor and interrupt-mask routines need
// kernel mode: see the brackets of memory/physmap.h). A routine the module
// lacks is not run; one with a result then reads 0.
uint32_t cp15_0();
uint32_t cp15_2();
uint32_t cp15_13();
uint32_t cp14_6(); // CLKCFG (PXA27x) or CCLKCFG (PXA26x)
void cli();
void sti();
uint32_t cpuGetPSR();
void cpuFlushCache();
// The performance monitor and the debug unit (interrupt and memory-access
// tracing).
void pmuStart();
void pmuStop();
void setDataBreakpoints(uint32_t dbr0, uint32_t dbr1, uint32_t dbcon);
void clearDataBreakpoints();
void setInsnBreakpoint0(uint32_t ibcr);
void setInsnBreakpoint1(uint32_t ibcr);
// Leaves the program for the preloader (the fifth argument goes on the stack).
[[noreturn]] void linux_start(uint32_t machineType, uint32_t pages, uint32_t ramAddress,
                              uint32_t preloaderPhys, uint32_t kernelPages);

// Coprocessor register read: 0xFFFFFFFF (with a console line for a register
// that cannot be read) when the pair is not served.
uint32_t cpRead(uint32_t cp, uint32_t reg);
// Coprocessor register write through the generated write table; false when
// the coprocessor number is not 0..15.
bool cpWrite(uint32_t cp, uint32_t reg, uint32_t value);

#include "output/output.h"

// The MMU, PID, PSR and CP variables.
uint32_t varMmu(bool write, const uint32_t* args, uint32_t value);
uint32_t varPid(bool write, const uint32_t* args, uint32_t value);
uint32_t varPsr(bool write, const uint32_t* args, uint32_t value);
uint32_t varCp(bool write, const uint32_t* args, uint32_t value);

// The CP dumper: the sixteen registers of one coprocessor (args[0]).
int32_t dumpCp(dumpPrinter printer, void* stream, const uint32_t* args);
