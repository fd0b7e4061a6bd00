// The front-end's help as a reader and the manual page take it: the option
// list without the parser's own notation, and the sections the manual page
// makes from the program's rows.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

namespace host {

// Lists every option as its name and its argument ("--root DIR"), with the
// default behind the description, and adds the hidden option
// --man-sections FILE, which writes manualSections() into FILE and ends the
// program (the build runs it for help2man).
void prepareHelp(CLI::App& app);

// The sections of the manual page that the program knows, in help2man's
// include format: COMMANDS (from the rows of the command language) and
// VERSION (the program's version string and the package's version).
std::string manualSections();

} // namespace host
