// HELP and the help of the rows. The summary is the one text HELP has
// always printed; everything else is composed from the rows of the command
// and dumper tables, so that a new row brings its help with it.
#include "script/help.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "output/output.h"
#include "script/commands.h"
#include "script/tables.h"
#include "script/tokenizer.h"
#include "script/vars.h"

namespace {

// The command summary; each line is a format ("%%" prints one percent sign).
const char16_t* const summary[] = {
    u"----=====****** A summary of Brelk commands: ******=====----",
    u"Notations used below:",
    u"  [A|B] denotes either A or B",
    u"  <ABC> denotes a mandatory argument",
    u"  Any command name can be shortened to minimal unambiguous length,",
    u"  e.g. you can use 'p' for 'priint' but not 'vd' for 'vdump'",
    u"BOOTLINUX",
    u"  Start booting linux kernel. See HELP VARS for variables affecting boot.",
    u"DUMP <hardware>[(args...)] [filename]",
    u"  Dump the state of given hardware to given file (or to connection if",
    u"  no filename specified). Use HELP DUMP to see available dumpers.",
    u"HELP [VARS|DUMP]",
    u"  Display a description of either commands, variables or dumpers.",
    u"MESSAGE <strformat> [<numarg1> [<numarg2> ... [<numarg4>]]]",
    u"  Display a message (if run from a script, displays a message box).",
    u"  <strformat> is a standard C format string (like in printf).",
    u"  Note that to type a string you will have to use '%%hs'.",
    u"PRINT <strformat> [<numarg1> [<numarg2> ... [<numarg4>]]]",
    u"  Same as MESSAGE except that it outputs the text without decorations",
    u"  directly to the network pipe.",
    u"QUIT",
    u"  Quit the remote session.",
    u"SET <variable> <value>",
    u"  Assign a value to a variable. Use HELP VARS for a list of variables.",
    u"SLEEP <milliseconds>",
    u"  Sleep for given amount of milliseconds.",
    u"[V|P]DUMP <filename> <addr> <size>",
    u"  Dump an area of memory in hexadecimal/char format from given [V]irtual",
    u"  or [P]hysical address to specified file.",
    u"[V|P]D <addr> <size>",
    u"  Same as [V|P]DUMP but outputs to screen rather than to file.",
    u"[V|P]F[B|H|W] <addr> <count> <value>",
    u"  Fill memory at given [V]irtual or [P]hysical address with a value.",
    u"  The [B]yte/[H]alfword/[W]ord suffixes selects the size of",
    u"  <value> and in which units the <count> is measured.",
    u"[V|P]WF <filename> <addr> <size>",
    u"  Write a portion of [V]irtual or [P]hysical memory to given file.",
    u"WGPIO <seconds>",
    u"  Watch GPIO pins for given period of time and report changes.",
    u"WPXA27xGPIO <seconds>",
    u"  Watch PXA27x GPIO pins for given period of time and report changes.",
    u"WPXA26xGPIO <seconds>",
    u"  Watch PXA26x GPIO pins for given period of time and report changes.",
    u"WREG <paddr> <seconds>",
    u"  Watch the REGISTER and report changes.",
    u"WREG16 <paddr> <seconds>",
    u"  Watch the REGISTER16 and report changes.",
    u"WADDR <paddr> <seconds>",
    u"  Watch the ADDR and report changes.",
    u"WADDR16 <paddr> <seconds>",
    u"  Watch the ADDR16 and report changes.",
    u"RUNSCRIPT scriptname",
    u"  Run the script scriptname",
    u"WASIC3GPIO <seconds>",
    u"  Watch ASIC3 GPIO pins for given period of time and report changes.",
    u"POWERMON <seconds>",
    u"  Watch power status",
    u"NLEDON <lednum>",
    u"  Enable notification LED (usually vibra=1)",
    u"NLEDOFF <lednum>",
    u"  Disable notification LED (usually vibra=1)",
    u"NLEDBLINK <lednum>",
    u"  Enable notification LED blinking",
    u"",
    u"KMALLOC",
    u" Run AllocPhysMem() tests",
    u"VMALLOC",
    u" Grab, map and lock all available physmem test",
    u"WMALLOC",
    u" GetKPhys test",
    u"WMALLOC2",
    u" GetKPhys test2",
    u"KILL",
    u" kill -9 a wince process",
    u"WHAMI",
    u" ",
};
// The build stops when a line is added to or dropped from summary without changing this count. A
// forgotten comma is caught the same way, since it joins two literals into one entry.
static_assert(sizeof summary / sizeof summary[0] == 76);

// Help lines are at most this wide: the description is wrapped at blanks.
constexpr size_t kLineWidth = 78;
// Besides indenting, its length is how appendWrapped tells a line that holds no word yet from one
// that does.
constexpr std::string_view kIndent = "  ";

// Fills each line with as many whole words as fit and appends the finished lines to those already
// in the vector. A word is never split, so one longer than 76 characters gets a line of its own
// that runs past kLineWidth. An empty text still adds one line, holding just the indent.
void appendWrapped(std::vector<std::string>& lines, std::string_view text) {
    std::string line(kIndent);
    size_t at = 0;
    while (at < text.size()) {
        // For the last word find returns npos, which min cuts down to the length of the text.
        // Setting at to end + 1 then steps past the end and stops the loop.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The 1 counts the blank that would go before the word. A line of 70 characters still
        // takes a word of 7 (70 + 1 + 7 = 78), while a word of 8 starts a new line. The first
        // condition keeps an overlong word from pushing out a line with nothing but the indent.
        if (line.size() > kIndent.size() && line.size() + 1 + word.size() > kLineWidth) {
            lines.push_back(line);
            line = kIndent;
        }
        if (line.size() > kIndent.size()) line += ' ';
        line += word;
        at = end + 1;
    }
    // The loop pushes a line only when the next word doesn't fit, so the last one is still pending
    // here.
    lines.push_back(line);
}

// The call without the file name, as in "DUMP CP(<coproc>)". The usage line and the manual page
// both build on it. argCount decides whether there are parentheses; dumperRowIsValid is the check
// that the argument names agree with that count.
std::string dumperCall(const dumperEntry& dumper) {
    std::string call = std::string("DUMP ") + dumper.name;
    if (dumper.argCount != 0) call.append("(").append(dumper.help.arguments).append(")");
    return call;
}

// Each line goes through "%hs" and is not used as the format itself, because help texts hold
// percent signs of their own, such as the "%08x" in the example of PRINT.
void printLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        conPrintf(u"%hs", line.c_str());
}

// --- The manual page (roff) ---------------------------------------------------------

// Text as roff shows it: backslashes and minus signs escaped, and a line
// that would begin with a control character protected.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Only the start of the text is protected, so callers pass text without line breaks. The added
    // "\&" has no width on the page. A leading minus sign needs nothing here, as it has already
    // become an escape.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Writes one tagged paragraph. The .TP request takes the next input line as its tag, so head and
// rest must stay on one line, head in bold and rest in the normal font; the description after them
// becomes the indented body. The arguments come in as plain text and are escaped here, so a caller
// that passed them through roff first would escape them twice.
void manualEntry(std::string& out, std::string_view head, std::string_view rest,
                 std::string_view description, std::string_view shortest,
                 std::string_view example) {
    out.append(".TP\n\\fB").append(roff(head)).append("\\fR");
    if (!rest.empty()) out.append(roff(rest));
    out.append("\n").append(roff(description)).append("\n");
    // Left out for dumpers and for keywords without a short form, which both arrive as an empty
    // string.
    if (!shortest.empty())
        out.append(".br\nShortest form: \\fB").append(roff(shortest)).append("\\fR\n");
    // The example as it is typed: its blanks are not stretched or broken.
    std::string typed;
    for (char c : roff(example))
        typed += c == ' ' ? std::string("\\ ") : std::string(1, c);
    out.append(".br\nExample: \\fB").append(typed).append("\\fR\n");
}

} // namespace

// The span refers to the static array, so it stays valid for the whole run and nothing is copied.
std::span<const char16_t* const> commandSummary() {
    return summary;
}

std::string fullKeyword(const Command& command) {
    std::string keyword;
    for (const char* k = command.keyword; *k; ++k)
        if (*k != '|') keyword += *k;
    return keyword;
}

// Everything before the bar: "H|ELP" gives "H", and "WHAMI", which has no bar, gives an empty
// string. Callers use the empty result to leave out the line about the shortest form.
std::string shortestForm(const Command& command) {
    const std::string_view keyword = command.keyword;
    const size_t bar = keyword.find('|');
    return bar == std::string_view::npos ? std::string() : std::string(keyword.substr(0, bar));
}

// The blank is added only with a synopsis, so a command without arguments gives "QUIT" with
// nothing trailing. An empty synopsis must be "" and not null, as its first character is read.
std::string commandUsage(const Command& command) {
    std::string usage = fullKeyword(command);
    if (*command.help.synopsis) usage.append(" ").append(command.help.synopsis);
    return usage;
}

std::string dumperUsage(const dumperEntry& dumper) {
    return dumperCall(dumper) + " [<filename>]";
}

// Only the description is wrapped. The usage line and the example stay whole, even beyond
// kLineWidth, so that they can be read as they are typed.
std::vector<std::string> commandHelpLines(const Command& command) {
    std::vector<std::string> lines{commandUsage(command)};
    appendWrapped(lines, command.help.description);
    const std::string shortest = shortestForm(command);
    if (!shortest.empty()) lines.push_back(std::string(kIndent) + "Shortest form: " + shortest);
    lines.push_back(std::string(kIndent) + "Example: " + command.help.example);
    return lines;
}

std::vector<std::string> dumperHelpLines(const dumperEntry& dumper) {
    std::vector<std::string> lines{dumperUsage(dumper)};
    appendWrapped(lines, dumper.description);
    lines.push_back(std::string(kIndent) + "Example: " + dumper.help.example);
    return lines;
}

std::vector<std::string> allHelpLines() {
    std::vector<std::string> lines{
        "Every command, in the order a typed keyword is compared with them:"};
    // The order matters to the reader: findCommand takes the first row that matches, so an earlier
    // entry wins when a typed word fits two.
    for (const Command& command : commandTable) {
        lines.emplace_back();
        // The vector returned by the call lives until the loop ends, so its strings can be moved
        // out instead of copied.
        for (std::string& line : commandHelpLines(command))
            lines.push_back(std::move(line));
    }
    lines.emplace_back();
    lines.push_back("Every dumper of DUMP (named in full, in any case):");
    for (const dumperEntry& dumper : dumperTable) {
        lines.emplace_back();
        for (std::string& line : dumperHelpLines(dumper))
            lines.push_back(std::move(line));
    }
    return lines;
}

// Built from the same rows as HELP ALL, but from their fields and not from the finished help
// lines, because roff does its own wrapping and needs each text escaped.
std::string manualCommandsSection() {
    std::string out = "[COMMANDS]\n";
    out += roff("Script files and the remote console take the same commands, one per line: a "
                "keyword, then its arguments, separated by blanks. Keywords and the names of "
                "variables and dumpers are taken in any case; a keyword with a shortest form "
                "may be typed from that form up to its whole length. A numeric argument is an "
                "expression: numbers (decimal, hexadecimal after 0x, octal after 0), variables "
                "(HELP VARS at the console lists them), the operators + - * / % & | ^ ~ and "
                "parentheses. A file name or a format is one token: letters and digits alone, "
                "or a text in double or single quotes. A line that begins with # is a comment. "
                "HELP ALL at the console prints what follows; HELP with a keyword prints one "
                "entry.");
    out += "\n";
    for (const Command& command : commandTable) {
        const std::string keyword = fullKeyword(command);
        // The leading blank belongs to the synopsis, so that manualEntry sets the keyword alone in
        // bold.
        const std::string synopsis =
            *command.help.synopsis ? std::string(" ") + command.help.synopsis : "";
        manualEntry(out, keyword, synopsis, command.help.description, shortestForm(command),
                    command.help.example);
    }
    out += ".SS Dumpers\n";
    out += roff("What DUMP decodes: each dumper named in full, in any case, with its arguments "
                "in parentheses; without a file name the text goes to the console. HELP DUMP at "
                "the console lists them, HELP DUMP with a name prints one entry.");
    out += "\n";
    for (const dumperEntry& dumper : dumperTable) {
        const std::string call = dumperCall(dumper);
        // The shortest form is empty because findDumper compares names in full.
        manualEntry(out, call, " [<filename>]", dumper.description, "", dumper.help.example);
    }
    return out;
}

// Reads the topic from the line and tries the fixed words before the command table. HELP DUMP
// therefore lists the dumpers, and a command row with one of these words as its keyword is
// described under HELP ALL instead. An empty token need not mean the end of the line: getToken
// also returns one in front of a sign such as "(", and that prints the summary too.
void helpCommand(CommandCall& call) {
    const std::string topic = getToken(call.scan);
    if (topic.empty()) {
        // Unlike in printLines, the line is itself the format and no arguments follow, so a single
        // percent sign in summary would ask for a value that isn't there.
        for (const char16_t* line : summary)
            conPrintf(line);
    } else if (sameNameNoCase(topic.c_str(), "VARS")) {
        helpVars();
    } else if (sameNameNoCase(topic.c_str(), "DUMP")) {
        const std::string name = getToken(call.scan);
        if (name.empty()) {
            for (const dumperEntry& d : dumperTable) {
                // Stays empty for a dumper without arguments. The largest count, "(4294967295)",
                // needs 13 bytes with its terminator, so 16 are enough.
                char suffix[16] = "";
                if (d.argCount != 0)
                    std::snprintf(suffix, sizeof suffix, "(%u)", unsigned(d.argCount));
                conPrintf(u"%hs%hs\t%hs", d.name, suffix, d.description);
            }
        } else if (const dumperEntry* dumper = findDumper(name.c_str())) {
            printLines(dumperHelpLines(*dumper));
        } else {
            conPrintf(u"No help on this topic available");
        }
    } else if (sameNameNoCase(topic.c_str(), "ALL")) {
        printLines(allHelpLines());
    } else if (const Command* command = findCommand(topic.c_str())) {
        // The look-up is the dispatcher's own, so HELP accepts the shortened keywords that a
        // command line accepts.
        printLines(commandHelpLines(*command));
    } else {
        conPrintf(u"No help on this topic available");
    }
}
