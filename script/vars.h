// Variables of the command language: lookup in the built-in table (assembled
// at the top of the program, script/tables.h) and among the user variables
// that SET creates, reading a variable in an expression, SET and HELP VARS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "script/tokenizer.h"
#include "script/variable.h"

// The user variables: always int, created by SET on demand, never removed.
size_t userVarCount();
const varEntry& userVar(size_t index);
uint32_t userVarValue(size_t index);

const varEntry* findVar(const char* name, std::span<const varEntry> table);
const varEntry* findVariable(const char* name); // built-in first, then user variables

// Reads a variable named in an expression; false when the table has no such
// name (no message) or reading failed (the cause has been reported).
bool readVariable(const char* name, Scan& scan, uint32_t* result, std::span<const varEntry> table);
// typedName: the name as typed, for the messages (default: the row's name).
bool readVariable(const varEntry& variable, Scan& scan, uint32_t* result,
                  const char* typedName = nullptr);

// Appends a user variable of value 0 (a copy of the name).
const varEntry* newUserVar(const char* name);

// The SET command (the rest of the line: name and value) and HELP VARS.
void setCommand(Scan& scan);
void helpVars();

// A variable's value by name, for inspection (the owners read their typed
// settings): throws std::invalid_argument for a name of another type.
uint32_t& intVar(const char* name);
const char* stringVar(const char* name);
const uint32_t* wordsVar(const char* name); // a bitset's or int list's words
