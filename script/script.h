// The command language's entry points.
#pragma once

#include <cstdint>

// The number of the command line being executed ("line %d" in messages).
extern int32_t currentLine;

// Executes one command line; false only for QUIT.
bool executeLine(const char* line, int32_t lineNumber);

// Runs a script file from the program's directory (or an absolute device
// path); complain: alert when the file cannot be opened.
void runScript(const char* name, bool complain);
