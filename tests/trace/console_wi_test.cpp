// WI started from the remote console whose client leaves while it runs: the
// trace stops, the system's handlers are put back, and the program serves
// the next client.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/console/test_client.h"

namespace {

using contest::BrelkProcess;
using contest::TelnetClient;

const std::string waiting = "[status] Waiting for connection ...";
// The handler words of the IRQ, data abort and prefetch abort vectors.
const std::string handlers = "PRINT \"%08x %08x %08x\" VMW(0xFFFF0418) VMW(0xFFFF0410) "
                             "VMW(0xFFFF040C)\r";

// Connects and reads the greeting; the connection is ready for commands.
void connect(BrelkProcess& program, TelnetClient& client) {
    ASSERT_TRUE(client.connectWithin(program.port())) << program.dump();
    std::string greeting;
    ASSERT_TRUE(client.readUntil("Brelk(1)# ", greeting)) << program.dump();
}

// The three handler words as the PRINT line shows them.
std::string handlerWords(BrelkProcess& program, TelnetClient& client, int nextPrompt) {
    client.send(handlers);
    std::string out;
    EXPECT_TRUE(client.readUntil("Brelk(" + std::to_string(nextPrompt) + ")# ", out))
        << out << program.dump();
    std::smatch m;
    EXPECT_TRUE(
        std::regex_search(out, m, std::regex("\r\n([0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8})\r\n")))
        << out;
    return m.size() > 1 ? m[1].str() : "";
}

TEST(ConsoleWi, ClientLeavingDuringTheTrace) {
    // Source 7 pulses every 20 ms for 100 s, so the trace has lines to send.
    BrelkProcess program(
        {"--scenario", std::string(BRELK_SOURCE_DIR) + "/tests/trace/scenarios/pulses.json"},
        contest::freePort());
    ASSERT_GE(program.waitOccurrence(waiting, 1), 0) << program.dump();
    std::string before;
    {
        TelnetClient client;
        connect(program, client);
        before = handlerWords(program, client, 2);
        client.send("WI 20\r");
        std::string out;
        ASSERT_TRUE(client.readUntil("irq 7(OS Timer)\r\n", out)) << out << program.dump();
        client.close(true);
    }
    // The trace stops, the session ends with it, and Listen is pressed
    // again.
    ASSERT_GE(program.waitOccurrence(waiting, 2), 0) << program.dump();
    TelnetClient next;
    connect(program, next);
    EXPECT_EQ(handlerWords(program, next, 2), before);
    EXPECT_TRUE(program.running());
}

} // namespace
