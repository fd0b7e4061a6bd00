// The DUMP command: a dumper chosen by name, its arguments, and an optional
// output file in the program's directory.
#pragma once

// cursor points behind the keyword.
void dumpCommand(const char** cursor);
