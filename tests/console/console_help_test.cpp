// Help listings as a console user receives them: every line whole, in order,
// each ended by CR LF, with tabs inside the lines kept.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "script/tables.h"
#include "script/vars.h"
#include "tests/console/test_client.h"
#include "tests/support/help_text.h"

namespace {

using contest::BrelkProcess;
using contest::TelnetClient;

using helptext::commandSummary;

const char* typeName(varType t) {
    // There is no default label, so a compiler that checks enum switches can point out a type
    // added to varType but not named here.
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
    // Number expected in the next prompt. It mirrors the program's own counter, so every command
    // must go through listing() or later reads wait for the wrong prompt.
    static inline int next = 1;

    // One program and one connection for all listings.
    static void SetUpTestSuite() {
        program = std::make_unique<BrelkProcess>(std::vector<std::string>{"--listen"},
                                                 contest::freePort());
        // Created ahead of the early returns, so listing() has an object to call even when the
        // start or the connection failed.
        client = std::make_unique<TelnetClient>();
        if (program->waitLine("[status] Waiting for connection ...") < 0) return;
        if (!client->connectWithin(program->port())) return;
        std::string greeting;
        client->readUntil("Brelk(1)# ", greeting);
        // The greeting ended with prompt 1, so the first command is answered by prompt 2.
        next = 2;
    }
    static void TearDownTestSuite() {
        // The client goes first, while the program it is connected to still exists.
        client.reset();
        program.reset();
    }

    // The lines a command prints, without its echo and the next prompt.
    std::vector<std::string> listing(const std::string& command) {
        client->send(command + "\r");
        const std::string prompt = "Brelk(" + std::to_string(next++) + ")# ";
        std::string out;
        EXPECT_TRUE(client->readUntil(prompt, out)) << out;
        // The command is sent with CR alone but echoed with CR LF, hence the 2: for HELP the echo
        // is the first 6 characters.
        EXPECT_EQ(out.substr(0, command.size() + 2), command + "\r\n");
        std::vector<std::string> lines;
        size_t at = command.size() + 2;
        // Cuts at each CR LF, so an empty line is kept as an empty string. What remains without a
        // CR LF must be exactly the prompt.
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
        // Runs to the longer of the two lists, so a missing or surplus line is reported by its
        // number instead of being skipped.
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
    for (const varEntry& v : builtinVars) {
        std::string line = v.name;
        // Only function variables show a count, and only a nonzero one: a count of 4 is listed as
        // the name followed by (4).
        if ((v.type() == VAR_ROFUNC || v.type() == VAR_RWFUNC) && v.count() != 0)
            line.append("(").append(std::to_string(v.count())).append(")");
        line += std::string("\t") + typeName(v.type()) + "\t" + v.description;
        want.push_back(line);
    }
    // Two heading lines plus 51 variables. The expected text is built from the program's own
    // table, so this fixed number is what notices an entry lost or added there.
    ASSERT_EQ(want.size(), 53u);
    expectLines(listing("HELP VARS"), want);
    expectLines(listing("help vars"), want);
}

TEST_F(ConsoleHelp, Dumpers) {
    expectLines(listing("HELP DUMP"), helptext::dumperRows);
}

TEST_F(ConsoleHelp, UnknownTopic) {
    // VAR is only the beginning of the topic VARS, and a shortened topic is not accepted.
    expectLines(listing("HELP VAR"), {"No help on this topic available"});
}

} // namespace
