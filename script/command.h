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

// What HELP <keyword>, HELP ALL and the manual page say about a command. The
// usage line is the keyword in full, then the synopsis; the shortest form
// comes from the keyword's abbreviation mark.
struct CommandHelp {
    // What follows the keyword: "<vaddr> <count> <value>"; empty when the
    // command takes nothing.
    const char* synopsis;
    // What the command does, in a sentence or a few (wrapped when shown).
    const char* description;
    // One line as a user types it, beginning with the keyword.
    const char* example;
};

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
    CommandHelp help;
};

namespace rowcheck {

constexpr char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

constexpr bool nonEmpty(const char* text) {
    return text && *text;
}

// Whether a line begins with a spelling the keyword accepts (without regard
// to case: all of it up to the '|', then any part of the rest), followed by
// a blank or the end of the line.
constexpr bool beginsWithWord(const char* line, const char* keyword) {
    bool optional = false;
    for (; *keyword; ++keyword) {
        if (*keyword == '|') {
            optional = true;
            continue;
        }
        if (upper(*line) != upper(*keyword)) {
            if (optional) break;
            return false;
        }
        ++line;
    }
    return *line == 0 || *line == ' ';
}

} // namespace rowcheck

// Every row reads at most four numbers and one token, has an alert for its
// numbers, and has its help, with an example that begins with its keyword.
constexpr bool commandRowIsValid(const Command& command) {
    const CommandHelp& help = command.help;
    if (!help.synopsis || !rowcheck::nonEmpty(help.description) ||
        !rowcheck::nonEmpty(help.example) ||
        !rowcheck::beginsWithWord(help.example, command.keyword))
        return false;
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
