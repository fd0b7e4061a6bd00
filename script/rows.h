// The command language's own rows: the general commands.
#pragma once

#include "script/command.h"
#include "script/commands.h"
#include "script/help.h"

namespace scriptRows {

// The bar ends the shortest form: M is enough, and fullKeyword drops the bar for display. The
// lambda supplies the form, the second argument that tells MESSAGE from PRINT in their shared
// routine.
inline constexpr Command message{
    "M|ESSAGE",
    "",
    nullptr,
    nullptr,
    [](CommandCall& c) { messageCommand(c, MessageForm::Alert); },
    {"<strformat> [<numarg1> [<numarg2> ... [<numarg4>]]]",
     "Shows a message: as console text when a console is connected, else in a message box "
     "(information level). <strformat> is a printf format (\"%hs\" prints a string variable, "
     "\"%s\" a wide text such as CPU); up to four numeric values follow, 0 for those not given. "
     "The log box gets the same text behind \"<6>\".",
     "MESSAGE \"RAM at %08x, %d MB\" RAMADDR RAMSIZE/0x100000"}};
// In the example no comma is needed between the two values: evalExpr ends the first at the letter
// that begins MMU. A value with a leading minus sign would not be separated like that, since "8
// -1" reads as 7.
inline constexpr Command print{
    "P|RINT",
    "",
    nullptr,
    nullptr,
    [](CommandCall& c) { messageCommand(c, MessageForm::Print); },
    {"<strformat> [<numarg1> [<numarg2> ... [<numarg4>]]]",
     "Prints a line on the console, as MESSAGE formats it but without a message box or a level; "
     "the log box gets the same line.",
     "PRINT \"main ID %08x, translation table at %08x\" CP(15,0) MMU"}};
// The example quotes the name because an unquoted token holds letters and digits alone and would
// end at the dot.
inline constexpr Command runScript{
    "R|UNSCRIPT",
    "",
    nullptr,
    nullptr,
    runScriptCommand,
    {"<scriptname>",
     "Runs the script file of that name from the program's folder, line by line, then goes on "
     "with the line after RUNSCRIPT. A script that cannot be opened is reported.",
     "RUNSCRIPT \"boot.txt\""}};
// Without a bar the keyword must be typed in full, and its help shows no shortest form.
inline constexpr Command whami{
    "WHAMI", "",           nullptr,
    nullptr, whamiCommand, {"", "Prints \"whami:\" and does nothing else.", "WHAMI"}};
// Unlike the other rows here, this one fills the second field and gives an error text, which
// repeats the synopsis; change both together.
inline constexpr Command sleep{"SLEEP",
                               "N",
                               u"Expected <milliseconds>",
                               nullptr,
                               sleepCommand,
                               {"<milliseconds>",
                                "Waits for the given number of milliseconds (the thread that runs "
                                "the command waits; the other keeps running).",
                                "SLEEP 500"}};
// S alone can mean SET because SLEEP has no bar and so no short form.
inline constexpr Command set{
    "S|ET",
    "",
    nullptr,
    nullptr,
    setVariableCommand,
    {"<variable>[(<args>)] <value>",
     "Assigns a value to a variable; HELP VARS lists them. A string variable takes a token, a "
     "bitset an index and 0 or 1 (SET IGPIO 12 1), an int list its values, a function variable "
     "its arguments first (SET PMW(<paddr>) <value>). A name that no table holds becomes a user "
     "variable.",
     "SET KERNEL \"zImage-2.6.21\""}};
// The second field is empty, and helpCommand takes the topic from the scan itself. The synopsis
// names the words it tests, so a new topic there needs adding here.
inline constexpr Command help{
    "H|ELP",
    "",
    nullptr,
    nullptr,
    helpCommand,
    {"[VARS|DUMP [<dumper>]|ALL|<command>]",
     "Without a topic, the command summary. VARS lists the variables, DUMP the dumpers (DUMP "
     "with a dumper's name describes that one), ALL describes every command and dumper; a "
     "command's keyword, shortened as it may be typed, describes that command.",
     "HELP WGPIO"}};
// The empty synopsis makes the usage line the bare keyword.
inline constexpr Command quit{
    "Q|UIT",     "",
    nullptr,     nullptr,
    quitCommand, {"", "Ends the remote console session; in a script it does nothing.", "QUIT"}};

} // namespace scriptRows
