// The console thread in-process on the simulated handheld: the wait cursor
// while it listens, the output hook while a client is connected, and what is
// left when the connection has ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "console/connection.h"
#include "console/console.h"
#include "output/output.h"
#include "platform/armblob.h"
#include "sim/handheld.h"
#include "tests/console/test_client.h"
#include "tests/support/handheld_fixture.h"

namespace {

class ConsoleServer : public ::testing::Test {
  protected:
    sim::Handheld machine{testsupport::fastOptions({.code = true, .resources = true})};
    const uint16_t port = contest::freePort();

    // The console thread; on a failed test a client knocks once, so that a
    // thread still waiting for a connection ends and can be joined.
    struct Server {
        uint16_t port;
        std::thread thread;
        explicit Server(uint16_t p)
            : port(p), thread([p] { consoleServer(reinterpret_cast<LPVOID>(uintptr_t(p))); }) {}
        void join() { thread.join(); }
        ~Server() {
            if (!thread.joinable()) return;
            contest::TelnetClient knock;
            if (knock.connect(port)) knock.close(true);
            thread.join();
        }
    };

    // Connects and reads the greeting up to the first prompt.
    bool greeted(contest::TelnetClient& client) {
        std::string greeting;
        return client.connectWithin(port) && client.readUntil("Brelk(1)# ", greeting);
    }

    // Waits (bounded) until the cursor is the given one.
    static bool cursorBecomes(HCURSOR wanted) {
        for (int i = 0; i < 3000; ++i) {
            if (GetCursor() == wanted) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(ConsoleServer, OneConnectionFromWaitToEnd) {
    const HCURSOR before = GetCursor();
    const HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_NE(before, wait);
    Server server(port);

    // Blocked in accept: the wait cursor shows, nothing is hooked yet.
    ASSERT_TRUE(cursorBecomes(wait));
    EXPECT_EQ(outputHook, nullptr);

    contest::TelnetClient client;
    ASSERT_TRUE(client.connectWithin(port));
    std::string greeting;
    ASSERT_TRUE(client.readUntil("Brelk(1)# ", greeting)) << greeting;
    EXPECT_EQ(GetCursor(), before);
    EXPECT_EQ(outputHook, &netOutput);
    EXPECT_NE(connSocket, ws::INVALID_SOCKET);

    // Console text from another thread reaches the client while connected.
    conPrintf(u"from %hs", "elsewhere");
    std::string line;
    ASSERT_TRUE(client.readUntil("\r\n", line));
    EXPECT_EQ(line, "from elsewhere\r\n");

    client.send("QUIT\r");
    std::string rest;
    EXPECT_TRUE(client.readUntilClosed(rest));
    EXPECT_EQ(rest, "QUIT\r\n");
    server.join();
    EXPECT_EQ(outputHook, nullptr);
    EXPECT_EQ(connSocket, ws::INVALID_SOCKET);
    // Output after the end goes nowhere and harms nothing.
    conPrintf(u"after");
    netOutput(u"after", nullptr);
}

TEST_F(ConsoleServer, PeerResetMidLineEndsTheThread) {
    Server server(port);
    contest::TelnetClient client;
    ASSERT_TRUE(client.connectWithin(port));
    std::string greeting;
    ASSERT_TRUE(client.readUntil("Brelk(1)# ", greeting));
    client.send("PRINT \"x");
    ASSERT_TRUE(client.readUntil("PRINT \"x", greeting));
    client.close(true);
    server.join();
    EXPECT_EQ(outputHook, nullptr);
    EXPECT_EQ(connSocket, ws::INVALID_SOCKET);
}

} // namespace

// --- Several threads at once --------------------------------------------------

namespace {

// Shorter bounds for a test, put back afterwards.
struct ShortBounds {
    ConsoleSettings saved = consoleSettings;
    ShortBounds() {
        consoleSettings.sendTimeoutMs = 300;
        consoleSettings.drainMs = 200;
    }
    ~ShortBounds() { consoleSettings = saved; }
};

} // namespace

TEST_F(ConsoleServer, OtherThreadsPrintWhileConnectionsComeAndGo) {
    // A second thread prints all the time, with and without a console; the
    // console thread hooks and unhooks, serves commands and closes. Every
    // answer of every session arrives whole.
    std::atomic<bool> stop{false};
    std::thread printer([&] {
        while (!stop) {
            conPrintf(u"side %d", 1);
            conAlert(u"<6>side note");
        }
    });
    for (int round = 0; round < 3; ++round) {
        Server server(port);
        contest::TelnetClient client;
        ASSERT_TRUE(greeted(client));
        std::string out;
        client.send("PRINT \"mine %d\" 7\r");
        ASSERT_TRUE(client.readUntil("\r\nmine 7\r\n", out)) << out;
        client.send("QUIT\r");
        EXPECT_TRUE(client.readUntilClosed(out));
        client.close();
        server.join();
        EXPECT_EQ(outputHook, nullptr);
    }
    stop = true;
    printer.join();
}

TEST_F(ConsoleServer, StalledClientFreesTheConsoleAndThePrinters) {
    // The client never reads a long dump. The send bound ends the
    // connection; the dump stops at its next output and the thread ends; a
    // thread printing meanwhile is held no longer than the bound.
    ShortBounds bounds;
    Server server(port);
    contest::TelnetClient client;
    client.setReceiveBuffer(4096);
    ASSERT_TRUE(greeted(client));
    std::string out;
    client.send("PD 0xA0000000 0x400000\r");
    std::thread printer([] {
        for (int i = 0; i < 200; ++i)
            conPrintf(u"from the dialog %d", i);
    });
    server.join();
    printer.join();
    EXPECT_EQ(outputHook, nullptr);
    EXPECT_EQ(connSocket, ws::INVALID_SOCKET);
}

TEST_F(ConsoleServer, VanishedClientStopsTheCommand) {
    // The client resets the connection during a long dump: the dump stops
    // at its next output, and the console thread ends.
    Server server(port);
    contest::TelnetClient client;
    ASSERT_TRUE(greeted(client));
    std::string out;
    client.send("PD 0xA0000000 0x1000000\r");
    ASSERT_TRUE(client.readUntil("a0000100 |", out));
    client.close(true);
    server.join();
    EXPECT_EQ(outputHook, nullptr);
}
