// The dumper table: routines that print the decoded state of a hardware block
// or of the operating system, chosen by name with DUMP.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/output.h"

using dumperRoutine = int32_t (*)(dumpPrinter printer, void* stream, const uint32_t* args);

struct dumperEntry {
    const char* name;
    const char* description;
    uint32_t argCount;
    dumperRoutine routine;
};

extern const dumperEntry dumperTable[];
extern const size_t dumperCount;

// Prints a 32-bit register in hexadecimal and bit by bit on one line.
void printRegBits(dumpPrinter printer, void* stream, const char* name, uint32_t value,
                  const char* page);
