// The dumper row: what a subsystem declares for each routine that prints the
// decoded state of a hardware block or of the operating system (in its own
// rows.h). The top of the program assembles the rows into dumperTable, which
// DUMP searches and HELP DUMP lists.
#pragma once

#include <cstdint>

#include "output/output.h"

using dumperRoutine = int32_t (*)(dumpPrinter printer, void* stream, const uint32_t* args);

struct dumperEntry {
    const char* name;
    const char* description;
    uint32_t argCount;
    dumperRoutine routine;
};
