// printRegBits: one register on one line, in hexadecimal and bit by bit
// from bit 31 down, the four bytes separated by blanks.
#include "dumpers/dumpers.h"

void printRegBits(dumpPrinter printer, void* stream, const char* name, uint32_t value,
                  const char* page) {
    printer(stream, "  %-8hs : 0x%08x = ", name, value);
    for (int bit = 31; bit >= 0; bit--) {
        printer(stream, "%d", (value >> bit) & 1);
        if (bit == 24 || bit == 16 || bit == 8) printer(stream, " ");
    }
    printer(stream, "  (Page %hs)\n", page);
}
