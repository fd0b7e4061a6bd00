// The console output hook on a real connection of the simulated handheld's
// socket library: what a text, a caption, a tab and line ends become on the
// wire, long texts, a peer that has gone, two threads writing at once, and
// the output of a stopped command.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "console/connection.h"
#include "console/console.h"
#include "output/output.h"
#include "sim/handheld.h"
#include "tests/console/test_client.h"
#include "tests/support/handheld_fixture.h"

namespace {

class NetOutput : public ::testing::Test {
  protected:
    std::unique_ptr<sim::Handheld> machine;
    contest::TelnetClient peer; // the host side: what a telnet client receives
    std::unique_ptr<ConsoleConnection> connection;

    void SetUp() override {
        machine = std::make_unique<sim::Handheld>(testsupport::fastOptions());
        open();
    }

    // Connects the peer and takes the connection on this thread.
    void open() {
        const uint16_t port = contest::freePort();
        ws::SOCKET listener = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        ASSERT_NE(listener, ws::INVALID_SOCKET);
        ws::sockaddr_in local{};
        local.sin_family = ws::AF_INET;
        local.sin_port = ws::htons(port);
        local.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
        ASSERT_EQ(ws::bind(listener, &local, sizeof local), 0);
        ASSERT_EQ(ws::listen(listener, 1), 0);

        ASSERT_TRUE(peer.connect(port));
        ws::sockaddr_in remote{};
        int length = sizeof remote;
        const ws::SOCKET accepted = ws::accept(listener, &remote, &length);
        ASSERT_NE(accepted, ws::INVALID_SOCKET);
        ws::closesocket(listener);
        connection = std::make_unique<ConsoleConnection>(accepted);
        consoleAttach(connection.get());
    }

    void TearDown() override {
        consoleAttach(nullptr);
        peer.close(); // first, so that the close does not wait for the peer
        connection.reset();
        machine.reset();
    }

    // What has arrived so far: a marker text sent behind it shows where it
    // ends.
    std::string received() {
        netOutput(u"#end#", nullptr);
        std::string out;
        EXPECT_TRUE(peer.readUntil("#end#\r\n", out)) << out;
        return out.substr(0, out.size() - 7);
    }
};

struct HookCase {
    const char* name;
    std::u16string text;
    const char16_t* caption;
    std::string wire;
};

const std::vector<HookCase> hookCases = {
    {"plain", u"hello", nullptr, "hello\r\n"},
    {"empty", u"", nullptr, "\r\n"},
    {"caption", u"Unknown keyword: `x'", u"Error", "Error: Unknown keyword: `x'\r\n"},
    {"caption and empty text", u"", u"Information", "Information: \r\n"},
    {"tab continues the line", u"abc\t", nullptr, "abc"},
    {"lone tab sends nothing", u"\t", nullptr, ""},
    {"inner tab kept", u"a\tb", nullptr, "a\tb\r\n"},
    {"line ends inside", u"one\ntwo\n", nullptr, "one\r\ntwo\r\n\r\n"},
    {"line end before a tab", u"row\n\t", nullptr, "row\r\n"},
    {"code page", u"caf\u00e9 \u20ac5", nullptr,
     "caf\xe9 \x80"
     "5\r\n"},
    {"unrepresentable becomes blank", u"a\u4e2d\u0416b", nullptr, "a  b\r\n"},
};

class HookTest : public NetOutput, public ::testing::WithParamInterface<HookCase> {};

TEST_P(HookTest, Wire) {
    netOutput(GetParam().text.c_str(), GetParam().caption);
    EXPECT_EQ(received(), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(Console, HookTest, ::testing::ValuesIn(hookCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!isalnum(uint8_t(c))) c = '_';
    return n;
});

TEST_F(NetOutput, PiecesBuildOneLine) {
    netOutput(u"5\t", nullptr);
    netOutput(u" and 6\t", nullptr);
    netOutput(u"", nullptr);
    EXPECT_EQ(received(), "5 and 6\r\n");
}

TEST_F(NetOutput, ThroughTheOutputChannels) {
    outputHook = netOutput;
    conPrintf(u"%d-%hs", 42, "x");
    conAlert(u"<0>line %d: Expected <seconds>", 3);
    conAlert(u"<6>note");
    conAlert(u"plain");
    outputHook = nullptr;
    EXPECT_EQ(
        received(),
        "42-x\r\nError: line 3: Expected <seconds>\r\nInformation: note\r\nWarning: plain\r\n");
}

TEST_F(NetOutput, DumperPiecesMakeOneLinePerLineEnd) {
    outputHook = netOutput;
    const dumpPrinter printer{conFprintf};
    printer(nullptr, "%d", 5);
    printer(nullptr, " six\nseven %s", "x");
    printer(nullptr, "\n");
    printer(nullptr, "%08x |", 0xA0000000u);
    printer(nullptr, " end\n");
    outputHook = nullptr;
    EXPECT_EQ(received(), "5 six\r\nseven x\r\na0000000 | end\r\n");
}

TEST_F(NetOutput, LongTextArrivesWhole) {
    // Longer than the 300-byte send buffer, with line ends across its
    // borders.
    std::u16string text;
    std::string wire;
    for (int i = 0; i < 2000; ++i) {
        const char c = i % 97 == 96 ? '\n' : char('a' + i % 26);
        text += char16_t(c);
        if (c == '\n') wire += '\r';
        wire += c;
    }
    netOutput(text.c_str(), u"Warning");
    EXPECT_EQ(received(), "Warning: " + wire + "\r\n");
}

TEST_F(NetOutput, LongCaptionArrivesWhole) {
    const std::u16string caption(400, u'c');
    netOutput(u"t", caption.c_str());
    EXPECT_EQ(received(), std::string(400, 'c') + ": t\r\n");
}

TEST_F(NetOutput, PeerGoneDropsTheTextsOfOtherThreads) {
    peer.close(true);
    std::thread other([] {
        const std::u16string line(1000, u'z');
        for (int i = 0; i < 200; ++i)
            netOutput(line.c_str(), nullptr);
    });
    other.join(); // no signal, no hang, no exception: the texts are dropped
    EXPECT_EQ(connection->state(), ConsoleConnection::State::Gone);
}

TEST_F(NetOutput, PeerGoneStopsTheConsolesOwnCommand) {
    // The connection was made on this thread, so this is the console's own
    // thread: its next output ends the command that prints.
    peer.close(true);
    const std::u16string line(1000, u'z');
    int sent = 0;
    EXPECT_THROW(
        {
            for (; sent < 100000; ++sent) {
                netOutput(line.c_str(), nullptr);
                connection->flush();
            }
        },
        OutputGone);
    EXPECT_LT(sent, 100000);
}

TEST_F(NetOutput, NoConnectionDropsTheText) {
    consoleAttach(nullptr);
    netOutput(u"lost", nullptr);
    consoleAttach(connection.get());
    netOutput(u"kept", nullptr);
    EXPECT_EQ(received(), "kept\r\n");
}

TEST_F(NetOutput, ManySmallTextsGoOutInFewSends) {
    // What a dump does: many short pieces. They arrive whole and in order,
    // gathered into large sends.
    std::string wire;
    for (int i = 0; i < 5000; ++i) {
        const std::u16string piece = u"row " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\t";
        netOutput(piece.c_str(), nullptr);
        wire += "row ";
        wire += char('a' + i % 26);
        if (i % 10 == 9) {
            netOutput(u"", nullptr);
            wire += "\r\n";
        }
    }
    EXPECT_EQ(received(), wire);
}

TEST_F(NetOutput, LateOutputIsSentWithoutAnotherText) {
    // Nothing follows this text: it goes out a few milliseconds later on
    // its own.
    netOutput(u"alone", nullptr);
    std::string out;
    ASSERT_TRUE(peer.readUntil("alone\r\n", out));
    EXPECT_EQ(out, "alone\r\n");
}

TEST_F(NetOutput, ThreadsDoNotInterleaveInsideAText) {
    // Each text is longer than a send piece, so without the lock two writers
    // would mix their pieces.
    std::string all;
    std::thread reader([&] { peer.readUntilClosed(all); });
    constexpr int texts = 200;
    auto writer = [](char16_t letter) {
        const std::u16string line(700, letter);
        for (int i = 0; i < texts; ++i)
            netOutput(line.c_str(), nullptr);
    };
    std::thread a(writer, u'A'), b(writer, u'B');
    a.join();
    b.join();
    consoleAttach(nullptr);
    connection->close();
    reader.join();

    int countA = 0, countB = 0;
    size_t at = 0;
    while (at < all.size()) {
        const size_t end = all.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = all.substr(at, end - at);
        ASSERT_EQ(line.size(), 700u);
        ASSERT_EQ(line, std::string(700, line[0])) << "texts interleaved";
        (line[0] == 'A' ? countA : countB)++;
        at = end + 2;
    }
    EXPECT_EQ(countA, texts);
    EXPECT_EQ(countB, texts);
}

// The peer sends a line and an interrupt behind it: the command of that
// line, the first, is to stop. Waits until the connection has seen it.
bool interruptFirstLine(contest::TelnetClient& peer, ConsoleConnection& connection) {
    peer.send("PD\r\x03");
    for (int i = 0; i < 1000 && !connection.stopRequested(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return connection.stopRequested();
}

std::string row(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "row %06d ", n);
    return text;
}

TEST_F(NetOutput, StoppedCommandsOutputThatASlowClientHasNotBeenSentIsDropped) {
    // A peer with a small window that does not read: a command asked to
    // stop writes 2 MB without waiting for it; what was not sent when it
    // stops is dropped, from the end of a line. The peer gets the echo, the
    // first rows whole and in order, then what follows the stop.
    consoleAttach(nullptr);
    peer.close();
    connection.reset();
    peer.setReceiveBuffer(16 * 1024);
    open();
    connection->write("PD\r\n", 4);
    ASSERT_TRUE(interruptFirstLine(peer, *connection));
    connection->commandBegins();
    constexpr int rows = 60000;
    for (int i = 0; i < rows; ++i) {
        // A row in two texts, so that sends may end inside it.
        const std::string start = row(i);
        ASSERT_TRUE(connection->write(start.data(), start.size()));
        ASSERT_TRUE(connection->write("..........|\r\n", 13));
    }
    connection->commandStopped();
    connection->write("stopped\r\n", 9);
    std::string out;
    ASSERT_TRUE(peer.readUntil("stopped\r\n", out));
    EXPECT_LT(out.size(), 512u * 1024);
    ASSERT_EQ(out.substr(0, 4), "PD\r\n");
    size_t at = 4;
    int n = 0;
    for (; at < out.size() - 9; ++n) {
        const std::string line = row(n) + "..........|\r\n";
        ASSERT_EQ(out.substr(at, line.size()), line) << "row " << n;
        at += line.size();
    }
    EXPECT_EQ(out.substr(at), "stopped\r\n");
    EXPECT_LT(n, rows);
}

TEST_F(NetOutput, StoppedCommandsOutputReachesAClientThatKeepsUp) {
    // Nothing is being sent and little is gathered when the command stops:
    // all of its output goes, then what follows the stop.
    const uint32_t delay = consoleSettings.flushDelayMs;
    consoleSettings.flushDelayMs = 2000; // the rows wait until the stop
    ASSERT_TRUE(interruptFirstLine(peer, *connection));
    connection->commandBegins();
    std::string wire;
    for (int i = 0; i < 100; ++i) {
        const std::string line = row(i) + "\r\n";
        connection->write(line.data(), line.size());
        wire += line;
    }
    connection->commandStopped();
    connection->write("stopped\r\n", 9);
    connection->flush();
    consoleSettings.flushDelayMs = delay;
    std::string out;
    ASSERT_TRUE(peer.readUntil("stopped\r\n", out));
    EXPECT_EQ(out, wire + "stopped\r\n");
}

} // namespace
