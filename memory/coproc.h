// Coprocessor and CPU registers through the program's ARM routines.
#pragma once

#include <cstdint>

// The low-level routines of memory/lowlevel.S, run on the processor.
uint32_t cp15_0();
uint32_t cp15_2();
uint32_t cp15_13();
void cli();
void sti();
uint32_t cpuGetPSR();
void cpuFlushCache();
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
