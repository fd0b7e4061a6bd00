// The command language's entry points.
#pragma once

#include <cstdint>

#include "script/tokenizer.h"

// Executes one command line; false only for QUIT. lineNumber is the number
// every "line %d:" message of the line quotes.
bool executeLine(const char* line, int32_t lineNumber);

// Runs a script file from the program's directory (or an absolute device
// path); complain: alert when the file cannot be opened. caller: the line
// that runs it (RUNSCRIPT), quoted when scripts nest too deeply.
void runScript(const char* name, bool complain, const Scan* caller = nullptr);
