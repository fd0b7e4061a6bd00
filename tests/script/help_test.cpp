// The help of the rows: HELP <keyword> for every command (as the dispatcher
// takes the keyword), HELP DUMP <name> for every dumper, HELP ALL, the rule
// that ties the rows to the fixed command summary, and the manual page's
// COMMANDS section made from the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "capture.h"
#include "script/commands.h"
#include "script/help.h"
#include "script/tables.h"
#include "tests/support/help_text.h"

namespace {

using scripttest::Lines;
using scripttest::ScriptTest;

// The complete answer to a topic that selects nothing; it is compared as a whole output, so an
// extra line fails as well.
const Lines noHelp = {"No help on this topic available"};

// The commands the summary does not mention (the summary stays the text it
// has always been). A new command either gets lines in the summary or its
// keyword here; either way its own help is in its row.
const std::set<std::string> outsideSummary = {"WI|RQ",    "BOOT2",      "BOOT3",  "WREG8",
                                              "WASIC3SD", "WASIC3SDIO", "PWRBKL", "TSTGSM"};

// Changes ASCII letters only, so the result does not depend on a locale. Both the summary's words
// and the rows' keywords pass through it before they are compared, which makes that comparison
// blind to case.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Every word a summary heading stands for: "[V|P]F[B|H|W]" is VFB, VFH, VFW,
// PFB, PFH and PFW.
std::vector<std::string> expand(const std::string& pattern) {
    // Handles the first bracket group here and leaves the later ones to the recursion, which ends
    // at a pattern without '['. Each '[' needs its ']' and groups must not nest, because the first
    // ']' found closes the group.
    const size_t open = pattern.find('[');
    if (open == std::string::npos) return {pattern};
    const size_t close = pattern.find(']', open);
    std::vector<std::string> words;
    const std::string choices = pattern.substr(open + 1, close - open - 1);
    // The bound is <= so that an empty last choice counts: "A|" gives "A" and then, with at = 2 =
    // size, "". For "V|P" at goes 0, 2, 4 and the loop ends after P.
    for (size_t at = 0; at <= choices.size();) {
        // The last choice has no bar behind it; min turns npos into the length of the text, so bar
        // - at is still the length of the choice.
        const size_t bar = std::min(choices.find('|', at), choices.size());
        // The tail is expanded again for each choice and joined to it. For V the tail "F[B|H|W]"
        // gives FB, FH and FW, hence VFB, VFH and VFW before the words with P.
        for (const std::string& tail : expand(pattern.substr(close + 1)))
            words.push_back(pattern.substr(0, open) + choices.substr(at, bar - at) + tail);
        at = bar + 1;
    }
    return words;
}

// The commands the summary describes: the first word of every line that
// does not begin with a blank, after the two lines of its heading.
std::set<std::string> commandsInSummary() {
    std::set<std::string> names;
    const Lines& summary = helptext::commandSummary;
    for (size_t i = 2; i < summary.size(); ++i) {
        const std::string& line = summary[i];
        if (line.empty() || line[0] == ' ') continue;
        // A heading without a blank is taken whole, since find then gives npos. The set absorbs a
        // command that has more than one heading.
        for (const std::string& word : expand(line.substr(0, line.find(' '))))
            names.insert(upper(word));
    }
    return names;
}

// Checks the agreement in both directions: from the rows to the summary and the list, then from
// the summary and the list back to the rows.
TEST(HelpRows, EveryCommandIsInTheSummaryOrListedAsOutsideIt) {
    const std::set<std::string> described = commandsInSummary();
    std::set<std::string> rows;
    for (const Command& command : commandTable) {
        const std::string name = upper(fullKeyword(command));
        rows.insert(name);
        const bool inSummary = described.count(name) != 0;
        // The list is searched with the keyword as the table writes it, bar included ("WI|RQ"),
        // while the summary is searched with the full keyword ("WIRQ"). An entry added to the list
        // must therefore keep its bar.
        const bool listed = outsideSummary.count(command.keyword) != 0;
        // Two bools that must differ: exactly one of them has to be true. A command in both places
        // fails just as one in neither does.
        EXPECT_NE(inSummary, listed)
            << command.keyword
            << (inSummary ? ": in the summary, and yet listed as outside it"
                          : ": neither in the summary nor listed as outside it");
    }
    // Catches a heading that stayed in the summary after its command was removed or renamed.
    for (const std::string& name : described)
        EXPECT_EQ(rows.count(name), 1u) << "the summary describes " << name << ", no row";
    // Catches a stale entry of the list, which the loop over the rows cannot see because it visits
    // only commands that exist.
    for (const std::string& keyword : outsideSummary)
        EXPECT_TRUE(std::any_of(commandTable.begin(), commandTable.end(),
                                [&](const Command& c) { return keyword == c.keyword; }))
            << keyword << " is listed as outside the summary, but is no row";
}

TEST(HelpRows, EveryRowHasHelpOfItsOwn) {
    std::set<std::string> descriptions, examples;
    for (const Command& command : commandTable) {
        // insert reports false in second when the text is already there, so a description or
        // example copied from another row fails at the later of the two rows.
        EXPECT_TRUE(descriptions.insert(command.help.description).second) << command.keyword;
        EXPECT_TRUE(examples.insert(command.help.example).second) << command.keyword;
        // The example is a line the dispatcher gives to this row.
        const std::string example = command.help.example;
        // Compares addresses, not names: if an earlier row also took the word, the dispatcher
        // would return that one and the example would illustrate the wrong command. An example of
        // one word, such as QUIT, has no blank and is looked up whole.
        EXPECT_EQ(findCommand(example.substr(0, example.find(' ')).c_str()), &command)
            << command.help.example;
    }
    for (const dumperEntry& dumper : dumperTable) {
        const std::string example = dumper.help.example;
        // "DUMP " takes 5 characters, and the name ends at a parenthesis, a blank or the end of
        // the text. In "DUMP CP(15)" the parenthesis is at 7, so 2 characters are taken: CP.
        // Without either, npos - 5 is still far beyond the text and substr stops at its end.
        const std::string name = example.substr(5, example.find_first_of("( ", 5) - 5);
        EXPECT_EQ(findDumper(name.c_str()), &dumper) << dumper.help.example;
    }
}

// Every spelling the dispatcher takes for a row, in either case.
std::vector<std::string> spellings(const Command& command) {
    // For WI|RQ the result is WIRQ, WI, wirq and wi. A row whose shortest form is empty yields
    // only its full keyword in the two cases.
    std::vector<std::string> words{fullKeyword(command)};
    const std::string shortest = shortestForm(command);
    if (!shortest.empty()) words.push_back(shortest);
    // Walks over a copy because push_back may move the elements of words and would invalidate the
    // loop's iterators. Lowering w in the copy also leaves the capital spellings in words as they
    // are.
    for (std::string& w : std::vector<std::string>(words)) {
        for (char& c : w)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        words.push_back(w);
    }
    return words;
}

TEST_F(ScriptTest, HelpForEveryCommandRow) {
    for (const Command& command : commandTable) {
        // Each spelling must lead to the same help. Only the full word DUMP is left out; its short
        // form D still selects the help of the command.
        for (const std::string& word : spellings(command)) {
            // HELP DUMP stays the list of the dumpers.
            if (upper(word) == "DUMP") continue;
            const Lines lines = run("HELP " + word);
            EXPECT_EQ(lines, commandHelpLines(command)) << word;
            // A usage line, at least one line of description and the example make three. The check
            // is fatal because front and back below need lines to look at.
            ASSERT_GE(lines.size(), 3u) << word;
            // The first and last lines are also compared with their sources, so the whole-text
            // comparison is not the only evidence if commandHelpLines itself changes its layout.
            EXPECT_EQ(lines.front(), commandUsage(command));
            EXPECT_EQ(lines.back(), std::string("  Example: ") + command.help.example);
            // Each line must fit in 78 characters, indent included; longer descriptions have to be
            // wrapped.
            for (const std::string& line : lines)
                EXPECT_LE(line.size(), 78u) << line;
        }
    }
}

TEST_F(ScriptTest, HelpForACommandWholeLines) {
    // The expected text is written out in full instead of being built by the help functions, so
    // changes of wording, wrapping or indent show here. The cases also separate close keywords:
    // "vd" selects VD, while "vdu" is already the shortest form of VDUMP and is answered under the
    // full keyword.
    struct {
        const char* line;
        Lines out;
    } cases[] = {
        {"HELP VFB",
         {"VFB <vaddr> <count> <value>",
          "  Stores the low 8 bits of <value> into <count> bytes of virtual memory from",
          "  <vaddr> on.", "  Example: VFB P2V(VRAM) 4800 0xFF"}},
        {"help vd",
         {"VD <vaddr> <size>",
          "  Dumps <size> bytes of virtual memory from <vaddr> on to the console.",
          "  Example: VD 0x80000000 64"}},
        {"help vdu",
         {"VDUMP <filename> <vaddr> <size>",
          "  Dumps <size> bytes of virtual memory from <vaddr> on, in rows of four words",
          "  in hexadecimal and their characters, appended to the file in the program's",
          "  folder.", "  Shortest form: VDU",
          "  Example: VDUMP \"kernel.txt\" 0x80000000 0x1000"}},
        {"HELP WGPIO",
         {"WGPIO <seconds>",
          "  Watches the levels of the PXA GPIO pins for the period and prints a line, to",
          "  the console and the log, for every pin that changes; IGPIO names the pins to",
          "  leave out. The period is counted in units of the coarse clock (0.84 s; the",
          "  commands call them seconds), at most 600.", "  Example: WGPIO 30"}},
        {"HELP wi",
         {"WIRQ <seconds>",
          "  Traces for the period: puts the program's own IRQ and abort handlers in",
          "  front of the system's and prints every interrupt source that fires (II names",
          "  those to leave out; IRQGPIO splits the GPIO interrupts by pin), every access",
          "  to the locations TRACE and TRACE2 and every execution of INSN and INSN2,",
          "  with the registers asked for; then restores the handlers and prints a",
          "  summary. The period is counted in units of the coarse clock (0.84 s),",
          "  without an upper limit.", "  Shortest form: WI", "  Example: WI 10"}},
        {"HELP Q",
         {"QUIT", "  Ends the remote console session; in a script it does nothing.",
          "  Shortest form: Q", "  Example: QUIT"}},
        {"HELP BOOTLINUX",
         {"BOOTLINUX",
          "  The same as BOOT2: boots the Linux kernel named by KERNEL, with INITRD and",
          "  CMDLINE; HELP VARS lists the variables that affect the boot.",
          "  Example: BOOTLINUX"}},
        {"HELP d",
         {"DUMP <dumper>[(<args>)] [<filename>]",
          "  Runs a dumper, named in full in any case, with its arguments in parentheses:",
          "  what it decodes goes to the console, or into the file in the program's",
          "  folder, which it replaces. HELP DUMP lists the dumpers; HELP DUMP <dumper>",
          "  describes one.", "  Shortest form: D", "  Example: DUMP PXA27xCLOCK \"clocks.txt\""}},
        {"HELP DUMP cp",
         {"DUMP CP(<coproc>) [<filename>]",
          "  Value of 16 coprocessor registers (arg = coproc number)", "  Example: DUMP CP(15)"}},
        {"HELP DUMP Pxa27xLccr",
         {"DUMP PXA27xLCCR [<filename>]", "  PXA27x LCCR", "  Example: DUMP PXA27xLCCR"}},
        // Words that select nothing.
        {"HELP VAR", noHelp},
        {"HELP VARSX", noHelp},
        {"HELP SETS", noHelp},
        {"HELP WGPIOX", noHelp},
        {"HELP CP", noHelp}, // a dumper's name, not a keyword
        {"HELP DUMP CPX", noHelp},
        {"HELP ALLX", noHelp},
    };
    // The expectation is not fatal, so one wrong topic does not hide the results of those after
    // it.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line), c.out) << c.line;
}

TEST_F(ScriptTest, HelpForEveryDumperRow) {
    // The name is passed just as the table spells it. Arguments are no part of it: CP is asked for
    // as "HELP DUMP CP", although its usage line shows a parenthesis.
    for (const dumperEntry& dumper : dumperTable) {
        const Lines lines = run(std::string("HELP DUMP ") + dumper.name);
        EXPECT_EQ(lines, dumperHelpLines(dumper)) << dumper.name;
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines.front(), dumperUsage(dumper));
        EXPECT_EQ(lines.back(), std::string("  Example: ") + dumper.help.example);
    }
}

TEST_F(ScriptTest, HelpAllListsEveryCommandThenEveryDumper) {
    // Builds the expected listing from the same per-row functions that the single topics are
    // checked against, so this test is about order, headings and separators rather than wording.
    Lines want = {"Every command, in the order a typed keyword is compared with them:"};
    for (const Command& command : commandTable) {
        // An empty line goes before each entry, not after it, so the listing ends with the last
        // dumper's example and no blank line follows.
        want.emplace_back();
        for (const std::string& line : commandHelpLines(command))
            want.push_back(line);
    }
    want.emplace_back();
    want.push_back("Every dumper of DUMP (named in full, in any case):");
    for (const dumperEntry& dumper : dumperTable) {
        want.emplace_back();
        for (const std::string& line : dumperHelpLines(dumper))
            want.push_back(line);
    }
    // The topic word is accepted in either case, like the keyword HELP itself.
    EXPECT_EQ(run("HELP ALL"), want);
    EXPECT_EQ(run("help all"), want);
}

TEST_F(ScriptTest, TheFixedTopicsStayWhatTheyAre) {
    EXPECT_EQ(run("HELP"), helptext::commandSummary);
    EXPECT_EQ(run("HELP DUMP"), helptext::dumperRows);
    // Text behind a whole topic is not a dumper's name: the list as before.
    EXPECT_EQ(run("HELP DUMP \"\""), helptext::dumperRows);
    // Only the equality of the two spellings is checked here, not the text of the list.
    EXPECT_EQ(run("HELP VARS"), run("help vars"));
}

// --- The manual page ----------------------------------------------------------------

TEST(HelpManual, CommandsSectionFromTheRows) {
    const std::string section = manualCommandsSection();
    // rfind with position 0 can match only at the very start, so this is a test for the prefix. It
    // is fatal because the searches below would mean little in a section that begins otherwise.
    ASSERT_EQ(section.rfind("[COMMANDS]\n", 0), 0u);
    // Whole entries, in roff: the keyword bold, minus signs and backslashes
    // escaped, the example's blanks unbreakable.
    for (const char* entry : {
             ".TP\n\\fBVFB\\fR <vaddr> <count> <value>\n"
             "Stores the low 8 bits of <value> into <count> bytes of virtual memory from "
             "<vaddr> on.\n"
             ".br\nExample: \\fBVFB\\ P2V(VRAM)\\ 4800\\ 0xFF\\fR\n",
             ".TP\n\\fBQUIT\\fR\nEnds the remote console session; in a script it does nothing.\n"
             ".br\nShortest form: \\fBQ\\fR\n.br\nExample: \\fBQUIT\\fR\n",
             ".TP\n\\fBDUMP CP(<coproc>)\\fR [<filename>]\n"
             "Value of 16 coprocessor registers (arg = coproc number)\n"
             ".br\nExample: \\fBDUMP\\ CP(15)\\fR\n",
             ".TP\n\\fBDUMP GPIOST\\fR [<filename>]\n"
             "GPIO state suitable for include/asm/arch/xxx\\-init.h\n"
             ".br\nExample: \\fBDUMP\\ GPIOST\\ \"gpio\\-init.h\"\\fR\n",
         })
        EXPECT_NE(section.find(entry), std::string::npos) << entry;
    // One entry per row, in table order.
    size_t at = 0;
    // Each search starts where the last row was found, so a row out of order is missed. The
    // closing \fR after the keyword keeps VD from being found in the entry of VDUMP. After one
    // failure at stays npos and the following rows fail too; the first message is the one that
    // counts.
    for (const Command& command : commandTable) {
        at = section.find(".TP\n\\fB" + fullKeyword(command) + "\\fR", at);
        EXPECT_NE(at, std::string::npos) << command.keyword;
    }
    for (const dumperEntry& dumper : dumperTable) {
        // The search goes on from the last command, so the dumpers must come after all the
        // commands. No \fR is expected behind the name, because arguments may follow it in bold,
        // as in "DUMP CP(<coproc>)".
        at = section.find(std::string(".TP\n\\fBDUMP ") + dumper.name, at);
        EXPECT_NE(at, std::string::npos) << dumper.name;
    }
    // No line of text that roff would take for a request.
    for (size_t nl = 0; (nl = section.find('\n', nl)) != std::string::npos; ++nl) {
        // Four characters are enough to tell the three requests the section may use. After the
        // final newline nl + 1 equals the size, for which substr gives an empty string instead of
        // throwing.
        const std::string rest = section.substr(nl + 1, 4);
        // roff reads a line that begins with a period or an apostrophe as a request and would not
        // print it as text.
        if (rest.empty() || (rest[0] != '.' && rest[0] != '\'')) continue;
        EXPECT_TRUE(rest == ".TP\n" || rest == ".br\n" || rest == ".SS ") << rest;
    }
}

} // namespace
