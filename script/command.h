// The command row and its calling convention: what a subsystem declares for
// each of its commands (in its own rows.h). The top of the program assembles
// the rows into commandTable; the dispatcher knows nothing about any command.
#pragma once

#include <cstdint>
#include <string>

#include "script/tokenizer.h"

// What a command's routine is given. Not the keyword as typed: a row that
// shares its work with others binds what sets it apart (a unit, a form) in
// its routine.
struct CommandCall {
    Scan& scan;          // the rest of the line, behind what the row read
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
    // Raised as "<0>line %d: " + usage (usageText for a "%hs") when an
    // argument is missing or wrong; nothing else happens then.
    const char16_t* usage;
    const char* usageText;
    CommandRoutine run;
};

// Every row reads at most four numbers and one token, and has an alert for
// its numbers.
constexpr bool commandRowIsValid(const Command& command) {
    int numbers = 0, tokens = 0;
    for (const char* a = command.arguments; *a; ++a) {
        if (*a == 'N')
            ++numbers;
        else if (*a == 'T')
            ++tokens;
        else
            return false;
    }
    return numbers <= 4 && tokens <= 1 && (numbers == 0 || command.usage);
}
