// The memory commands and variables: dump, fill and save virtual memory (a
// device virtual address used as is) and physical memory (reached through
// physMap), and the six memory access variables.
#pragma once

#include <cstdint>
#include <cstdio>

// The display address of memDump that shows the data address itself.
inline constexpr uint32_t kShowDataAddress = 0xFFFFFFFF;

// Hexadecimal and character dump to the console (file null) or appended to a
// file in the program's directory. The rows show display + offset, or the
// data address for kShowDataAddress.
void memDump(const char* file, uint32_t data, uint32_t size, uint32_t display);
void physDump(const char* file, uint32_t phys, uint32_t size);
// Stores count units of 1, 2 or (any other unit) 4 bytes.
void memFill(uint32_t addr, uint32_t count, uint32_t value, uint32_t unit);
void physFill(uint32_t phys, uint32_t count, uint32_t value, uint32_t unit);
// Writes size bytes of device memory at addr to f in pieces of 4096 bytes;
// on a short write the file is closed and false returned.
bool fileWriteChunks(FILE* f, uint32_t addr, uint32_t size);
// Raw memory image files; the name is used unchanged.
bool memWriteFile(const char* name, uint32_t addr, uint32_t size);
bool physWriteFile(const char* name, uint32_t phys, uint32_t size);

// The memory access variables VMB VMH VMW PMB PMH PMW.
uint32_t varVmb(bool write, const uint32_t* args, uint32_t value);
uint32_t varVmh(bool write, const uint32_t* args, uint32_t value);
uint32_t varVmw(bool write, const uint32_t* args, uint32_t value);
uint32_t varPmb(bool write, const uint32_t* args, uint32_t value);
uint32_t varPmh(bool write, const uint32_t* args, uint32_t value);
uint32_t varPmw(bool write, const uint32_t* args, uint32_t value);
