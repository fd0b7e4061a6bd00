// A module of ARM code assembled by the cross toolchain and linked at address 0,
// with the offsets of its global labels.
#pragma once

#include <cstdint>
#include <cstring>

// Where a module's code lies in the program image: on the handheld in the
// image's code, where the routines are called in place (cpu::armCall);
// elsewhere it is data that the platform copies to where it runs them.
#if defined(__arm__)
#define BRELK_ARM_CODE __attribute__((section(".text.brelk_arm_code"), aligned(4)))
#else
#define BRELK_ARM_CODE alignas(4)
#endif

struct ArmSymbol {
    const char* name;
    unsigned long offset;
};

struct ArmBlob {
    const unsigned char* code;
    unsigned long size;
    const ArmSymbol* symbols;
    unsigned long symbolCount;

    // Offset of a label, or -1 when the module has no such label.
    long offsetOf(const char* label) const {
        for (unsigned long i = 0; i < symbolCount; i++)
            if (std::strcmp(symbols[i].name, label) == 0) return long(symbols[i].offset);
        return -1;
    }
};
