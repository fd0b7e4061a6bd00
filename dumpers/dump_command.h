// The DUMP command: a dumper chosen by name, its arguments, and an optional
// output file in the program's directory.
#pragma once

#include "script/command.h"

// The scan stands behind the keyword.
void dumpCommand(CommandCall& call);
