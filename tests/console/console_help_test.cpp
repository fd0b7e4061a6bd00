// Help listings as a console user receives them: every line whole, in order,
// each ended by CR LF, with tabs inside the lines kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/vars.h"
#include "tests/console/test_client.h"

namespace {

using contest::BrelkProcess;
using contest::TelnetClient;

const std::vector<std::string> commandSummary = {
    "----=====****** A summary of Brelk commands: ******=====----",
    "Notations used below:",
    "  [A|B] denotes either A or B",
    "  <ABC> denotes a mandatory argument",
    "  Any command name can be shortened to minimal unambiguous length,",
    "  e.g. you can use 'p' for 'priint' but not 'vd' for 'vdump'",
    "BOOTLINUX",
    "  Start booting linux kernel. See HELP VARS for variables affecting boot.",
    "DUMP <hardware>[(args...)] [filename]",
    "  Dump the state of given hardware to given file (or to connection if",
    "  no filename specified). Use HELP DUMP to see available dumpers.",
    "HELP [VARS|DUMP]",
    "  Display a description of either commands, variables or dumpers.",
    "MESSAGE <strformat> [<numarg1> [<numarg2> ... [<numarg4>]]]",
    "  Display a message (if run from a script, displays a message box).",
    "  <strformat> is a standard C format string (like in printf).",
    "  Note that to type a string you will have to use '%hs'.",
    "PRINT <strformat> [<numarg1> [<numarg2> ... [<numarg4>]]]",
    "  Same as MESSAGE except that it outputs the text without decorations",
    "  directly to the network pipe.",
    "QUIT",
    "  Quit the remote session.",
    "SET <variable> <value>",
    "  Assign a value to a variable. Use HELP VARS for a list of variables.",
    "SLEEP <milliseconds>",
    "  Sleep for given amount of milliseconds.",
    "[V|P]DUMP <filename> <addr> <size>",
    "  Dump an area of memory in hexadecimal/char format from given [V]irtual",
    "  or [P]hysical address to specified file.",
    "[V|P]D <addr> <size>",
    "  Same as [V|P]DUMP but outputs to screen rather than to file.",
    "[V|P]F[B|H|W] <addr> <count> <value>",
    "  Fill memory at given [V]irtual or [P]hysical address with a value.",
    "  The [B]yte/[H]alfword/[W]ord suffixes selects the size of",
    "  <value> and in which units the <count> is measured.",
    "[V|P]WF <filename> <addr> <size>",
    "  Write a portion of [V]irtual or [P]hysical memory to given file.",
    "WGPIO <seconds>",
    "  Watch GPIO pins for given period of time and report changes.",
    "WPXA27xGPIO <seconds>",
    "  Watch PXA27x GPIO pins for given period of time and report changes.",
    "WPXA26xGPIO <seconds>",
    "  Watch PXA26x GPIO pins for given period of time and report changes.",
    "WREG <paddr> <seconds>",
    "  Watch the REGISTER and report changes.",
    "WREG16 <paddr> <seconds>",
    "  Watch the REGISTER16 and report changes.",
    "WADDR <paddr> <seconds>",
    "  Watch the ADDR and report changes.",
    "WADDR16 <paddr> <seconds>",
    "  Watch the ADDR16 and report changes.",
    "RUNSCRIPT scriptname",
    "  Run the script scriptname",
    "WASIC3GPIO <seconds>",
    "  Watch ASIC3 GPIO pins for given period of time and report changes.",
    "POWERMON <seconds>",
    "  Watch power status",
    "NLEDON <lednum>",
    "  Enable notification LED (usually vibra=1)",
    "NLEDOFF <lednum>",
    "  Disable notification LED (usually vibra=1)",
    "NLEDBLINK <lednum>",
    "  Enable notification LED blinking",
    "",
    "KMALLOC",
    " Run AllocPhysMem() tests",
    "VMALLOC",
    " Grab, map and lock all available physmem test",
    "WMALLOC",
    " GetKPhys test",
    "WMALLOC2",
    " GetKPhys test2",
    "KILL",
    " kill -9 a wince process",
    "WHAMI",
    " ",
};

const char* typeName(varType t) {
    switch (t) {
    case VAR_INT: return "int";
    case VAR_STRING: return "string";
    case VAR_BITSET: return "bitset";
    case VAR_INTLIST: return "int list";
    case VAR_ROFUNC: return "ro func";
    case VAR_RWFUNC: return "rw func";
    }
    return "?";
}

class ConsoleHelp : public ::testing::Test {
  protected:
    static inline std::unique_ptr<BrelkProcess> program;
    static inline std::unique_ptr<TelnetClient> client;
    static inline int next = 1;

    // One program and one connection for all listings.
    static void SetUpTestSuite() {
        program = std::make_unique<BrelkProcess>(std::vector<std::string>{"--listen"},
                                                 contest::freePort());
        client = std::make_unique<TelnetClient>();
        if (program->waitLine("[status] Waiting for connection ...") < 0) return;
        if (!client->connectWithin(program->port())) return;
        std::string greeting;
        client->readUntil("Brelk(1)# ", greeting);
        next = 2;
    }
    static void TearDownTestSuite() {
        client.reset();
        program.reset();
    }

    // The lines a command prints, without its echo and the next prompt.
    std::vector<std::string> listing(const std::string& command) {
        client->send(command + "\r");
        const std::string prompt = "Brelk(" + std::to_string(next++) + ")# ";
        std::string out;
        EXPECT_TRUE(client->readUntil(prompt, out)) << out;
        EXPECT_EQ(out.substr(0, command.size() + 2), command + "\r\n");
        std::vector<std::string> lines;
        size_t at = command.size() + 2;
        for (;;) {
            const size_t end = out.find("\r\n", at);
            if (end == std::string::npos) break;
            lines.push_back(out.substr(at, end - at));
            at = end + 2;
        }
        EXPECT_EQ(out.substr(at), prompt) << "output ends with CR LF before the prompt";
        return lines;
    }

    static void expectLines(const std::vector<std::string>& got,
                            const std::vector<std::string>& want) {
        for (size_t i = 0; i < std::max(got.size(), want.size()); ++i)
            EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < want.size() ? want[i] : "<extra>")
                << "line " << i + 1;
    }
};

TEST_F(ConsoleHelp, CommandSummary) {
    expectLines(listing("HELP"), commandSummary);
    expectLines(listing("h"), commandSummary);
}

TEST_F(ConsoleHelp, Variables) {
    std::vector<std::string> want = {"Name\tType\tDescription", std::string(59, '-')};
    for (size_t i = 0; i < builtinVarCount; ++i) {
        const varEntry& v = builtinVars[i];
        std::string line = v.name;
        if ((v.type == VAR_ROFUNC || v.type == VAR_RWFUNC) && v.count != 0)
            line += "(" + std::to_string(v.count) + ")";
        line += std::string("\t") + typeName(v.type) + "\t" + v.description;
        want.push_back(line);
    }
    ASSERT_EQ(want.size(), 53u);
    expectLines(listing("HELP VARS"), want);
    expectLines(listing("help vars"), want);
}

TEST_F(ConsoleHelp, Dumpers) {
    // The rows in table order; the system information rows (WINCE, DEVICES,
    // POWER, MEMORY, PS, MODULES) follow once their dumpers exist.
    expectLines(listing("HELP DUMP"),
                {"GPIO\tGPIO machinery state in a human-readable format.",
                 "GPIOST\tGPIO state suitable for include/asm/arch/xxx-init.h",
                 "CP(1)\tValue of 16 coprocessor registers (arg = coproc number)",
                 "MMU\tVirtual memory map (4Gb address space).",
                 "PXA27xGPIO\tPXA27x GPIO machinery state in a human-readable format",
                 "ASIC3GPIO\tASIC3 GPIO machinery state in a human-readable format",
                 "PXA27x\tPXA27x devices",
                 "PXA27xCLOCK\tPXA27x CPU clock",
                 "PXA27xLCCR\tPXA27x LCCR",
                 "PXA27xCKEN\tPXA27x ClockENable",
                 "PXA27xI2S\tPXA27x I2S",
                 "PXA27xSSP\tPXA27x SSP",
                 "PXA27xPWM\tPXA27x PWM",
                 "PXA27xSERIAL\tPXA27x serial ports",
                 "PXA27xUSB\tPXA27x USB",
                 "PXA27xDMA\tPXA27x DMA",
                 "PXA27xPOWER\tPXA27x POWER",
                 "PXA2xxMEMCTL\tPXA2xx MEMCTL",
                 "PXA26x\tPXA26x devices",
                 "ASIC3\tASIC3 subsystems state"});
}

TEST_F(ConsoleHelp, UnknownTopic) {
    expectLines(listing("HELP VAR"), {"No help on this topic available"});
}

} // namespace
