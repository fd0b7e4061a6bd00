// The dispatcher's look-ups and the core commands' own work: MESSAGE, PRINT,
// RUNSCRIPT, SLEEP, WHAMI, SET, QUIT (the routines of the rows in
// script/rows.h; HELP is script/help.h).
//
// The dialog's thread and the remote console's thread run command lines at
// the same time. Each line has its own scan (script/tokenizer.h); what they
// share is locked where it is kept, for a look-up or a change only: the user
// variables and string settings (script/vars.cpp), the output hook
// (output/), the mapping caches (memory/physmap.cpp). No lock is held
// while a command sleeps, watches or traces.
#pragma once

#include "script/command.h"
#include "script/dumper.h"

// The row of the command table that a typed word selects: the first whose
// keyword matches it (matchKeyword), or null.
const Command* findCommand(const char* word);
// The row of the dumper table that a name selects: compared in full,
// without regard to case; or null.
const dumperEntry* findDumper(const char* name);

// MESSAGE (an alert: a message box without a console) and PRINT (console
// text), told apart by their rows.
enum class MessageForm { Alert, Print };
void messageCommand(CommandCall& call, MessageForm form);
void runScriptCommand(CommandCall& call);
void sleepCommand(CommandCall& call);
void whamiCommand(CommandCall& call);
void setVariableCommand(CommandCall& call);
void quitCommand(CommandCall& call);
