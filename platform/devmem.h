// Access to device memory at a device virtual address.
//
// Every device address, virtual or physical, is a 32-bit number; the program
// never holds a host pointer into device memory. On a handheld these are
// volatile loads and stores; elsewhere the platform translates the address
// through the processor's translation tables (FCSE relocation of addresses
// below 32 MB included) and reaches RAM or a register model.
//
// An address that the tables do not map raises AccessFault. The command
// language catches it, reports the address and goes on.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dev {

struct AccessFault {
    uint32_t address; // the virtual address that could not be accessed
    bool write;
};

uint8_t read8(uint32_t va);
uint16_t read16(uint32_t va);
uint32_t read32(uint32_t va);
void write8(uint32_t va, uint8_t value);
void write16(uint32_t va, uint16_t value);
void write32(uint32_t va, uint32_t value);

// Bulk copies between device memory and host buffers, byte by byte in
// address order (RAM fast paths are the platform's business).
void copyFromDevice(void* dst, uint32_t va, size_t n);
void copyToDevice(uint32_t va, const void* src, size_t n);

} // namespace dev
