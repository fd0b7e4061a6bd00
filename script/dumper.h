// The dumper row: what a subsystem declares for each routine that prints the
// decoded state of a hardware block or of the operating system (in its own
// rows.h). The top of the program assembles the rows into dumperTable, which
// DUMP searches and HELP DUMP lists.
#pragma once

#include <cstdint>

#include "output/output.h"
#include "script/command.h"

using dumperRoutine = int32_t (*)(dumpPrinter printer, void* stream, const uint32_t* args);

// What HELP DUMP <name>, HELP ALL and the manual page say about a dumper
// beside its description. The usage line is composed from the name and the
// argument names: "DUMP CP(<coproc>) [<filename>]".
struct DumperHelp {
    // The names of the arguments in the parentheses, separated by ", "
    // ("<coproc>"); empty for a dumper without arguments.
    const char* arguments;
    // One line as a user types it, beginning with DUMP and the name.
    const char* example;
};

struct dumperEntry {
    const char* name;
    const char* description; // the line of HELP DUMP
    uint32_t argCount;
    dumperRoutine routine;
    DumperHelp help;
};

// Every dumper names as many arguments as it takes, and its example is a
// DUMP of it.
constexpr bool dumperRowIsValid(const dumperEntry& dumper) {
    const char* names = dumper.help.arguments;
    const char* example = dumper.help.example;
    if (!names || !rowcheck::nonEmpty(dumper.description) || !rowcheck::nonEmpty(example))
        return false;
    uint32_t count = *names ? 1 : 0;
    for (const char* p = names; *p; ++p)
        if (*p == ',') ++count;
    if (count != dumper.argCount || !rowcheck::beginsWithWord(example, "DUMP")) return false;
    example += 5;
    for (const char* n = dumper.name; *n; ++n, ++example)
        if (rowcheck::upper(*example) != rowcheck::upper(*n)) return false;
    return *example == (dumper.argCount ? '(' : ' ') || (!dumper.argCount && *example == 0);
}
