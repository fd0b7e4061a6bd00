// The three tables of the command language, assembled at the top of the
// program (shell/tables.cpp) from the rows each subsystem declares in its own
// rows.h. Their order is the order of comparison and of the listings: the
// first keyword that matches a typed word decides (the abbreviation rule).
#pragma once

#include <span>

#include "script/command.h"
#include "script/dumper.h"
#include "script/variable.h"

extern const std::span<const Command> commandTable;
extern const std::span<const varEntry> builtinVars; // 51 rows
extern const std::span<const dumperEntry> dumperTable;
