// Stopping a long command from the remote console: Ctrl-C, telnet's
// Interrupt Process and Break, the lines typed ahead, an interrupt at the
// prompt, a stopped script, and a client that leaves during a command. The
// program runs on the real clock: the commands here would hold the console
// for minutes unless they are stopped.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "platform/armblob.h"
#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "tests/console/test_client.h"
#include "tests/support/handheld_fixture.h"

namespace {

using contest::BrelkProcess;
using contest::TelnetClient;

const std::string waiting = "[status] Waiting for connection ...";

class ConsoleStop : public ::testing::Test {
  protected:
    std::unique_ptr<BrelkProcess> program;

    void start(std::vector<std::string> args = {}) {
        program = std::make_unique<BrelkProcess>(std::move(args), contest::freePort(), "real");
    }

    // Waits for the listener (its n-th start), connects and reads the
    // greeting up to the first prompt.
    void connect(TelnetClient& client, int listenerStart = 1) {
        ASSERT_GE(program->waitOccurrence(waiting, listenerStart), 0) << program->dump();
        ASSERT_TRUE(client.connectWithin(program->port())) << program->dump();
        std::string greeting;
        ASSERT_TRUE(client.readUntil("Brelk(1)# ", greeting)) << greeting << program->dump();
    }

    // Reads everything up to the prompt for command n.
    std::string upToPrompt(TelnetClient& client, int n) {
        std::string out;
        EXPECT_TRUE(client.readUntil("Brelk(" + std::to_string(n) + ")# ", out))
            << out << program->dump();
        return out;
    }

    static std::string peer(const TelnetClient& client) {
        return "127.0.0.1:" + std::to_string(client.localPort());
    }

    void TearDown() override {
        if (HasFailure() && program) std::cerr << program->dump();
    }
};

struct StopKey {
    const char* name;
    std::string bytes;
};

class StopKeyTest : public ConsoleStop, public ::testing::WithParamInterface<StopKey> {};

TEST_P(StopKeyTest, StopsAWatchAndTheNextLineRuns) {
    // WGPIO 600 is 600 units of 0.84 s: 8.4 minutes unless stopped.
    start();
    TelnetClient client;
    connect(client);
    client.send("WGPIO 600\r");
    std::string echo;
    ASSERT_TRUE(client.readUntil("WGPIO 600\r\n", echo));
    EXPECT_EQ(echo, "WGPIO 600\r\n");
    // The stop, and a line typed behind it that waits for the prompt.
    client.send(GetParam().bytes + "PRINT \"next\"\r");
    EXPECT_EQ(upToPrompt(client, 3), "Information: line 1: Command stopped\r\nBrelk(2)# "
                                     "PRINT \"next\"\r\nnext\r\nBrelk(3)# ");
}

INSTANTIATE_TEST_SUITE_P(Console, StopKeyTest,
                         ::testing::Values(StopKey{"CtrlC", "\x03"},
                                           StopKey{"InterruptProcess", "\xff\xf4"},
                                           StopKey{"Break", "\xff\xf3"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleStop, OneInterruptStopsOneCommandAndTheLinesTypedAheadRun) {
    start();
    TelnetClient client;
    connect(client);
    // Three lines at once; the interrupt comes behind all of them and stops
    // the one running, the first.
    client.send("SLEEP 600000\rSLEEP 300\rPRINT \"after\"\r");
    std::string echo;
    ASSERT_TRUE(client.readUntil("SLEEP 600000\r\n", echo));
    client.send("\x03");
    EXPECT_EQ(upToPrompt(client, 4), "Information: line 1: Command stopped\r\nBrelk(2)# "
                                     "SLEEP 300\r\nBrelk(3)# PRINT \"after\"\r\nafter\r\n"
                                     "Brelk(4)# ");
}

TEST_F(ConsoleStop, InterruptSentWithTheLineStopsItsCommand) {
    // The interrupt follows the line end in the same packet: it is meant for
    // that line's command, though the command has not begun when it arrives.
    start();
    TelnetClient client;
    connect(client);
    client.send("SLEEP 600000\r\x03");
    EXPECT_EQ(upToPrompt(client, 2),
              "SLEEP 600000\r\nInformation: line 1: Command stopped\r\nBrelk(2)# ");
}

TEST_F(ConsoleStop, InterruptAtThePromptIsDropped) {
    // Typed before a line (or at an idle prompt) it stops nothing: the
    // command that follows runs to its end.
    start();
    TelnetClient client;
    connect(client);
    client.send("\x03");
    client.send("PRI\xff\xf4NT \"x\"\r");
    EXPECT_EQ(upToPrompt(client, 2), "PRINT \"x\"\r\nx\r\nBrelk(2)# ");
    client.send("\x03SLEEP 200\rPRINT \"slept\"\r");
    EXPECT_EQ(upToPrompt(client, 4),
              "SLEEP 200\r\nBrelk(3)# PRINT \"slept\"\r\nslept\r\nBrelk(4)# ");
}

TEST_F(ConsoleStop, StoppedScriptEndsAndScriptsRunAfterIt) {
    start();
    std::ofstream(program->root() / "long") << "PRINT \"begin\"\nSLEEP 600000\nPRINT \"end\"\n";
    std::ofstream(program->root() / "short") << "PRINT \"one\"\nSLEEP\n";
    TelnetClient client;
    connect(client);
    client.send("RUNSCRIPT long\r");
    std::string out;
    ASSERT_TRUE(client.readUntil("begin\r\n", out));
    client.send("\x03");
    // The rest of the script is not run.
    EXPECT_EQ(upToPrompt(client, 2), "Information: line 1: Command stopped\r\nBrelk(2)# ");
    // A script afterwards counts its lines from 1 again.
    client.send("RUNSCRIPT short\r");
    EXPECT_EQ(upToPrompt(client, 3), "RUNSCRIPT short\r\nrunning short\r\none\r\n"
                                     "Error: line 2: Expected <milliseconds>\r\nBrelk(3)# ");
}

struct Leaving {
    const char* name;
    std::string command;
    bool reset; // a reset instead of a normal close
};

class LeavingTest : public ConsoleStop, public ::testing::WithParamInterface<Leaving> {};

TEST_P(LeavingTest, ClientThatLeavesStopsItsCommand) {
    // The command prints nothing: only the end of the connection can stop
    // it. The next client is served at once.
    start(); // Listen is pressed again after every connection
    std::string who;
    {
        TelnetClient client;
        connect(client);
        who = peer(client);
        client.send(GetParam().command + "\r");
        std::string echo;
        ASSERT_TRUE(client.readUntil(GetParam().command + "\r\n", echo));
        client.close(GetParam().reset);
    }
    EXPECT_GE(program->waitLine("[log] Connection from " + who + " terminated"), 0);
    TelnetClient next;
    connect(next, 2);
    next.send("PRINT \"back\"\r");
    EXPECT_EQ(upToPrompt(next, 2), "PRINT \"back\"\r\nback\r\nBrelk(2)# ");
}

INSTANTIATE_TEST_SUITE_P(Console, LeavingTest,
                         ::testing::Values(Leaving{"WatchClosed", "WGPIO 600", false},
                                           Leaving{"WatchReset", "WGPIO 600", true},
                                           Leaving{"SleepClosed", "SLEEP 600000", false},
                                           Leaving{"PowerMonitorClosed", "POWERMON 600", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

// --- WI stopped, in-process: the vector page and the memory as before ---------

namespace {

// The vector page's instructions and handler words, and the kernel's pages
// in use.
std::vector<uint32_t> systemState(sim::Handheld& machine) {
    std::vector<uint32_t> s;
    const uint32_t vp = machine.mmu().vectorPagePhys();
    for (uint32_t off = 0; off < 0x20; off += 4)
        s.push_back(machine.bus().read32(vp + off));
    for (uint32_t off = 0x400; off < 0x420; off += 4)
        s.push_back(machine.bus().read32(vp + off));
    s.push_back(machine.kernel().pagesInUse());
    return s;
}

sim::Options realClock() {
    sim::Options o = testsupport::fastOptions({.code = true, .resources = true});
    o.clock = sim::ClockMode::Real;
    return o;
}

TEST(ConsoleStopWi, StoppedTraceLeavesTheVectorsAndMemoryAsTheyWere) {
    sim::Handheld machine(realClock());
    const uint16_t port = contest::freePort();
    std::thread server([port] { consoleServer(reinterpret_cast<LPVOID>(uintptr_t(port))); });
    TelnetClient client;
    std::string out;
    const bool greeted = client.connectWithin(port) && client.readUntil("Brelk(1)# ", out);
    EXPECT_TRUE(greeted) << out;
    if (greeted) {
        // The system tick is not traced, so that the trace shows nothing.
        const testsupport::SavedBitsets saved{"II"};
        client.send("SET II 26 1\r");
        EXPECT_TRUE(client.readUntil("Brelk(2)# ", out)) << out;
        const std::vector<uint32_t> before = systemState(machine);
        // 600 units: 8.4 minutes of tracing unless stopped.
        client.send("WI 600\r");
        EXPECT_TRUE(client.readUntil("Finished installing exception handlers.\r\n", out)) << out;
        client.send("\xff\xf4");
        EXPECT_TRUE(client.readUntil("Brelk(3)# ", out));
        EXPECT_EQ(out, "Information: line 2: Command stopped\r\nBrelk(3)# ");
        EXPECT_EQ(systemState(machine), before);
        // The tracer is free again: a WI of no time runs to its summary.
        client.send("WI 0\r");
        EXPECT_TRUE(client.readUntil("Brelk(4)# ", out));
        // The ticks are counted, not shown.
        const std::regex end("WI 0\r\n(.*\r\n){3}Restoring windows exception handlers...\r\n"
                             "Finished restoring windows exception handlers.\r\n"
                             "Handled \\d+ irq, 0 abort, 0 prefetch, 0 lost, 0 errors\r\n"
                             "Brelk\\(4\\)# ");
        EXPECT_TRUE(std::regex_match(out, end)) << out;
        EXPECT_EQ(systemState(machine), before);
        client.send("QUIT\r");
        EXPECT_TRUE(client.readUntilClosed(out));
    } else {
        client.close(true);
    }
    server.join();
}

} // namespace
