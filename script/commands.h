// The command dispatcher: the keyword table and the rows' calling convention.
//
// Each command is one row of the table: its keyword, the arguments the
// dispatcher reads for it, the alert raised when they cannot be read, and
// the routine that does the work. The dispatcher knows nothing about any
// command; the owners of the commands provide the routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

// What a command's routine is given.
struct CommandCall {
    const char* keyword; // the keyword as typed ("m", "vdum", ...)
    const char** cursor; // the rest of the line, behind what the row read
    uint32_t numbers[4]; // the numeric arguments of the row, in order
    std::string text;    // the token read for a 'T' of the row (a file name)
    bool endSession;     // set by QUIT: executeLine then returns false
};

using CommandRoutine = void (*)(CommandCall& call);

struct Command {
    // "M|ESSAGE": the part before the '|' is the shortest accepted
    // abbreviation; without '|' the keyword is typed in full.
    const char* keyword;
    // Read from the line, in order, before the routine runs: 'T' a token
    // (copied into call.text), 'N' a numeric expression (into call.numbers).
    // Empty: the routine reads the line itself, if at all.
    const char* arguments;
    // Raised with the line number (and usageText for a "%hs") when an
    // argument is missing or wrong; nothing else happens then.
    const char16_t* usage;
    const char* usageText;
    CommandRoutine run;
};

extern const Command commandTable[];
extern const size_t commandCount;

// Serialises the command language: held for every line (and for a whole
// script), so that the dialog's thread and the remote console's thread never
// share the token buffer, the line number or the variables mid-command.
// Recursive, because RUNSCRIPT runs lines from inside a line.
std::recursive_mutex& commandLock();

// The core commands' own work (the routines of their rows).
void messageCommand(CommandCall& call); // MESSAGE and PRINT
void helpCommand(CommandCall& call);
void runScriptCommand(CommandCall& call);
