// What every dumper uses: the printer and the register line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output/output.h"
#include "script/dumper.h"

// Prints a 32-bit register in hexadecimal and bit by bit on one line.
void printRegBits(dumpPrinter printer, void* stream, const char* name, uint32_t value,
                  const char* page);
