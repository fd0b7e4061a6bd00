// A watch started from the remote console whose client leaves while it
// runs: the watch stops, and the program serves the next client.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/console/test_client.h"
#include "tests/watch/watch_fixture.h"

namespace {

using contest::BrelkProcess;
using contest::TelnetClient;

const std::string waiting = "[status] Waiting for connection ...";

TEST(ConsoleWatch, ClientLeavingDuringAWatch) {
    // GPIO 3 toggles every 50 ms for 500 s, so the watch has lines to send.
    BrelkProcess program({"--scenario", watchtest::scenario("toggle.json")}, contest::freePort());
    ASSERT_GE(program.waitOccurrence(waiting, 1), 0) << program.dump();
    {
        TelnetClient client;
        ASSERT_TRUE(client.connectWithin(program.port())) << program.dump();
        std::string greeting;
        ASSERT_TRUE(client.readUntil("Brelk(1)# ", greeting)) << program.dump();
        client.send("WGPIO 600\r");
        std::string out;
        ASSERT_TRUE(client.readUntil("GPLR[3] changed to 1\r\n", out)) << out << program.dump();
        client.close(true);
    }
    // The watch stops, the session ends with it, and Listen is pressed
    // again.
    ASSERT_GE(program.waitOccurrence(waiting, 2), 0) << program.dump();
    TelnetClient next;
    ASSERT_TRUE(next.connectWithin(program.port())) << program.dump();
    std::string greeting;
    ASSERT_TRUE(next.readUntil("Brelk(1)# ", greeting)) << program.dump();
    next.send("PRINT \"back\"\r");
    std::string out;
    ASSERT_TRUE(next.readUntil("Brelk(2)# ", out)) << out << program.dump();
    EXPECT_EQ(out, "PRINT \"back\"\r\nback\r\nBrelk(2)# ");
    EXPECT_TRUE(program.running());
}

} // namespace
