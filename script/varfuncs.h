// The routines behind the function variables, one per row of the built-in
// table. Each subsystem defines its own.
#pragma once

#include <cstdint>

uint32_t varCpu(bool write, const uint32_t* args, uint32_t value);  // CPU
uint32_t varMmu(bool write, const uint32_t* args, uint32_t value);  // MMU
uint32_t varPid(bool write, const uint32_t* args, uint32_t value);  // PID
uint32_t varPsr(bool write, const uint32_t* args, uint32_t value);  // PSR
uint32_t varVram(bool write, const uint32_t* args, uint32_t value); // VRAM
uint32_t varV2p(bool write, const uint32_t* args, uint32_t value);  // V2P
uint32_t varP2v(bool write, const uint32_t* args, uint32_t value);  // P2V
uint32_t varCp(bool write, const uint32_t* args, uint32_t value);   // CP
uint32_t varVmb(bool write, const uint32_t* args, uint32_t value);  // VMB
uint32_t varVmh(bool write, const uint32_t* args, uint32_t value);  // VMH
uint32_t varVmw(bool write, const uint32_t* args, uint32_t value);  // VMW
uint32_t varPmb(bool write, const uint32_t* args, uint32_t value);  // PMB
uint32_t varPmh(bool write, const uint32_t* args, uint32_t value);  // PMH
uint32_t varPmw(bool write, const uint32_t* args, uint32_t value);  // PMW
uint32_t varGplr(bool write, const uint32_t* args, uint32_t value); // GPLR
uint32_t varGpdr(bool write, const uint32_t* args, uint32_t value); // GPDR
uint32_t varGafr(bool write, const uint32_t* args, uint32_t value); // GAFR
