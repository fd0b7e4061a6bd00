// CPU identification and family.
#pragma once

#include <cstddef>
#include <cstdint>

struct CpuFamily {
    const char16_t* name;
    bool (*detect)();
};

// The built-in families in detection order; the last one takes any processor.
extern const CpuFamily cpuFamilies[];
extern const size_t cpuFamilyCount;
extern const CpuFamily* currentCpuFamily;

void detectCpuFamily();
// Text of a main ID register value (one static buffer, overwritten by each call).
const char* cpuIdText(uint32_t id);
// Name of the processor mode given by the low 5 bits of the status register.
const char* cpuModeName(uint32_t mode);

// The CPU variable: the family's name as a text handle (printable with %s).
uint32_t varCpu(bool write, const uint32_t* args, uint32_t value);
