// HELP: the command summary, the listings of the variables and the dumpers,
// and the help every command and dumper row carries (HELP <keyword>, HELP
// DUMP <name>, HELP ALL); the manual page's COMMANDS section is made from
// the same rows.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "script/command.h"
#include "script/dumper.h"

// The routine of the H|ELP row.
void helpCommand(CommandCall& call);

// The command summary HELP prints without a topic: one conPrintf format per
// line ("%%" prints one percent sign).
std::span<const char16_t* const> commandSummary();

// The keyword in full ("MESSAGE" for "M|ESSAGE").
std::string fullKeyword(const Command& command);
// The shortest form the dispatcher takes ("M"); empty for a keyword that is
// typed in full only.
std::string shortestForm(const Command& command);
// "VFB <vaddr> <count> <value>"; "DUMP CP(<coproc>) [<filename>]".
std::string commandUsage(const Command& command);
std::string dumperUsage(const dumperEntry& dumper);

// The lines HELP <keyword> prints for a command and HELP DUMP <name> for a
// dumper: the usage line, then indented the description (wrapped), the
// shortest form and the example.
std::vector<std::string> commandHelpLines(const Command& command);
std::vector<std::string> dumperHelpLines(const dumperEntry& dumper);
// What HELP ALL prints: every command in table order, then every dumper.
std::vector<std::string> allHelpLines();

// The manual page's COMMANDS section in help2man's include format: a
// "[COMMANDS]" line, then roff text with every command and every dumper.
std::string manualCommandsSection();
