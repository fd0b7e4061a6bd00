// Variables of the command language: the record, the built-in table and the
// user variables.
#pragma once

#include <cstddef>
#include <cstdint>

// Routine behind a function variable: (write, evaluated arguments, value to
// write) -> the value read (a write's result is ignored).
using varFunc = uint32_t (*)(bool write, const uint32_t* args, uint32_t value);

enum varType : uint32_t {
    VAR_INT = 0,
    VAR_STRING = 1,
    VAR_BITSET = 2,
    VAR_INTLIST = 3,
    VAR_ROFUNC = 4,
    VAR_RWFUNC = 5,
};

struct varEntry {
    const char* name;
    const char* description; // null for user variables
    varType type;
    // int: the 32-bit value; string: the cell holding the text's handle;
    // bitset, int list: the word array; func: the routine.
    void* storage;
    // bitset: highest valid index; int list: capacity in words; func: number
    // of arguments; string: 0 while the text is the default, 1 once SET stored
    // a copy; int: 0 (a user variable keeps its value here).
    uint32_t count;
    void (*changed)();
};

extern varEntry builtinVars[];
extern const size_t builtinVarCount; // 51

// The user variables that SET creates on demand: always int, the value kept
// in the record's own count field. The array grows (and may move).
extern varEntry* userVars;
extern size_t userVarCount;

varEntry* findVar(const char* name, varEntry* table, size_t length);
varEntry* findVariable(const char* name); // built-in first, then user variables

// Reads a variable named in an expression; false when the table has no such
// name (no message) or reading failed (the cause has been reported).
bool readVariable(const char* name, const char** cursor, uint32_t* result, varEntry* table,
                  size_t length);

// Appends a user variable of value 0 (a heap copy of the name).
varEntry* newUserVar(const char* name);

// The SET command (the rest of the line: name and value) and HELP VARS.
void setCommand(const char** cursor);
void helpVars();

// Access to the value types for the Parts that read settings.
uint32_t& intVar(const char* name);         // an int variable's storage
const char* stringVar(const char* name);    // a string variable's text
const uint32_t* wordsVar(const char* name); // a bitset's or int list's words
