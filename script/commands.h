// The command dispatcher's lock and the core commands' own work: MESSAGE,
// PRINT, HELP, RUNSCRIPT (the routines of the rows in script/rows.h).
#pragma once

#include <mutex>

#include "script/command.h"

// Serialises the command language: held for every line (and for a whole
// script), so that the dialog's thread and the remote console's thread never
// share the variables mid-command. Recursive, because RUNSCRIPT runs lines
// from inside a line.
std::recursive_mutex& commandLock();

void messageCommand(CommandCall& call); // MESSAGE and PRINT
void helpCommand(CommandCall& call);
void runScriptCommand(CommandCall& call);
void sleepCommand(CommandCall& call);
void whamiCommand(CommandCall& call);
void setVariableCommand(CommandCall& call);
void quitCommand(CommandCall& call);
