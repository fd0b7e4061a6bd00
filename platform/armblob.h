// A module of ARM code assembled by the cross toolchain and linked at address 0,
// with the offsets of its global labels.
#pragma once

#include <cstdint>
#include <cstring>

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
