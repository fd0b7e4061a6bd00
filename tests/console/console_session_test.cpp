// The remote console of the real program, driven over TCP the way a telnet
// user drives it: the greeting, the prompt and its numbers, line editing as
// the bytes on the wire, QUIT and disconnects, and the listener's refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "memory/coproc.h"
#include "memory/cpuid.h"
#include "memory/translate.h"
#include "platform/armblob.h"
#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/profile.h"
#include "tests/console/test_client.h"
#include "tests/support/handheld_fixture.h"

namespace {

using contest::BrelkProcess;
using contest::TelnetClient;

const std::string telnetOffer = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03";
const std::string eraseLeft = "\x1b[D \x1b[D";
const std::string waiting = "[status] Waiting for connection ...";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (;;) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string format(const char* f, auto... a) {
    char buf[512];
    snprintf(buf, sizeof buf, f, a...);
    return buf;
}

// The greeting as the same handheld answers the program's questions: the
// profile's version and strings, and what the processor, the kernel and the
// display driver report, built in this process.
std::vector<std::string> expectedGreeting() {
    const nlohmann::json profile = sim::loadProfile("hw6515");
    sim::Handheld machine(testsupport::fastOptions({.code = true}));

    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    const std::string cpu = cpuIdText(cpRead(15, 0));
    const std::string mode = cpuModeName(cpuGetPSR() & 0x1F);
    RawFrameBufferInfo raw{};
    GXDeviceInfo gx{};
    gx.idVersion = 100;
    HDC dc = GetDC(nullptr);
    ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<char*>(&raw));
    ExtEscape(dc, GETGXINFO, 0, nullptr, sizeof gx, reinterpret_cast<char*>(&gx));
    ReleaseDC(nullptr, dc);
    // The frame buffer is the profile's, whichever way it is asked for.
    EXPECT_EQ(virtToPhys(raw.pFramePointer), sim::u32(profile["screen"]["framebuffer"]));
    EXPECT_EQ(virtToPhys(gx.pvFrameBuffer), sim::u32(profile["screen"]["framebuffer"]));

    return {
        format("Welcome, this is GNU/Brelk running on WindowsCE v%d.%d",
               int(profile["ceVersion"]["major"]), int(profile["ceVersion"]["minor"])),
        profile["platformType"],
        profile["oemInfo"],
        format("Minimal virtual address: %08x, maximal virtual address: %08x",
               system.lpMinimumApplicationAddress, system.lpMaximumApplicationAddress),
        "CPU is " + cpu + " running in " + mode + " mode",
        "Enter 'HELP' for a short command summary.",
        "",
        "-----------------",
        format("FB1: form=%d bpp=%d fbaddr=%08X/%08X x=%d/%d y=%d/%d", raw.wFormat, raw.wBPP,
               raw.pFramePointer, virtToPhys(raw.pFramePointer), raw.cxPixels, raw.cxStride,
               raw.cyPixels, raw.cyStride),
        format("FB0: form=%d bpp=%d fbaddr=%08X/%08X x=%d/%d y=%d/%d", gx.ffFormat, gx.cBPP,
               gx.pvFrameBuffer, virtToPhys(gx.pvFrameBuffer), gx.cxWidth, gx.cbStride, gx.cyHeight,
               gx.cbStride),
    };
}

class ConsoleSession : public ::testing::Test {
  protected:
    std::unique_ptr<BrelkProcess> program;

    void start(std::vector<std::string> args) {
        program = std::make_unique<BrelkProcess>(std::move(args), contest::freePort());
    }

    // Waits for the listener (its n-th start), connects and reads the
    // greeting up to the first prompt; returns the greeting.
    std::string connect(TelnetClient& client, int listenerStart = 1) {
        EXPECT_GE(program->waitOccurrence(waiting, listenerStart), 0) << program->dump();
        EXPECT_TRUE(client.connectWithin(program->port())) << program->dump();
        std::string greeting;
        EXPECT_TRUE(client.readUntil("Brelk(1)# ", greeting)) << greeting << program->dump();
        return greeting;
    }

    // Types a line and reads everything up to the prompt that follows it.
    std::string run(TelnetClient& client, const std::string& typed, int nextPrompt) {
        client.send(typed);
        std::string out;
        const std::string prompt = "Brelk(" + std::to_string(nextPrompt) + ")# ";
        EXPECT_TRUE(client.readUntil(prompt, out)) << out << program->dump();
        return out;
    }

    std::string peer(const TelnetClient& client) {
        return "127.0.0.1:" + std::to_string(client.localPort());
    }

    void SetUp() override {}
    void TearDown() override {
        if (HasFailure() && program) std::cerr << program->dump();
    }
};

TEST_F(ConsoleSession, GreetingOptionsAndFirstPrompt) {
    start({"--listen"});
    TelnetClient client;
    const std::string greeting = connect(client);
    const std::string who = peer(client);

    // The greeting, then the option offer in one piece, then the prompt.
    const size_t offer = greeting.find(telnetOffer);
    ASSERT_NE(offer, std::string::npos) << greeting;
    EXPECT_EQ(greeting.substr(offer), telnetOffer + "Brelk(1)# ");
    const std::vector<std::string> lines = splitLines(greeting.substr(0, offer));
    ASSERT_EQ(greeting.substr(0, offer).size(), [&] {
        size_t n = 0;
        for (auto& l : lines)
            n += l.size() + 2;
        return n;
    }()) << "the greeting ends with CR LF";

    const std::vector<std::string> expected = expectedGreeting();
    ASSERT_EQ(lines.size(), expected.size()) << greeting;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;

    EXPECT_GE(program->waitLine("[status] Connect from " + who), 0);
    EXPECT_GE(program->waitLine("[log] Incoming connection from " + who), 0);
}

TEST_F(ConsoleSession, EveryLineCountsForThePromptNumber) {
    start({"--listen"});
    TelnetClient client;
    connect(client);
    EXPECT_EQ(run(client, "\r", 2), "\r\nBrelk(2)# ");
    EXPECT_EQ(run(client, "   \r", 3), "   \r\nBrelk(3)# ");
    EXPECT_EQ(run(client, "xyzzy\r\n", 4),
              "xyzzy\r\nError: Unknown keyword: `xyzzy'\r\nBrelk(4)# ");
    EXPECT_EQ(run(client, std::string("print \"%d\" 7\r\0", 14), 5),
              "print \"%d\" 7\r\n7\r\nBrelk(5)# ");
}

TEST_F(ConsoleSession, EditingEchoesExactBytes) {
    start({"--listen"});
    TelnetClient client;
    connect(client);
    // A client's answers to the option offer never reach the line.
    EXPECT_EQ(run(client, "\xff\xfd\x01\xff\xfd\x03\xff\xfb\x03PRINT \"ab%d\" 13\b2\r", 2),
              "PRINT \"ab%d\" 13" + eraseLeft + "2\r\nab12\r\nBrelk(2)# ");
    // Cursor down brings the previous line back.
    EXPECT_EQ(run(client, "\x1b[B\r", 3), "PRINT \"ab%d\" 12\r\nab12\r\nBrelk(3)# ");
    // Cursor up erases what was typed and prompts again.
    EXPECT_EQ(run(client, "junk\x1b[APRINT \"c\"\r", 4),
              "junk\r\x1b[KBrelk(3)# PRINT \"c\"\r\nc\r\nBrelk(4)# ");
    // Cursor left ends the line at the cursor.
    EXPECT_EQ(run(client, "PRINT \"d\" 1\x1b[D\x1b[D\r", 5),
              "PRINT \"d\" 1" + eraseLeft + eraseLeft + "\r\nd\r\nBrelk(5)# ");
    // Telnet's erase character.
    EXPECT_EQ(run(client, "PRINT \"e\"x\xff\xf7\r", 6),
              "PRINT \"e\"x" + eraseLeft + "\r\ne\r\nBrelk(6)# ");
}

TEST_F(ConsoleSession, LongLinesInAndOut) {
    start({"--listen"});
    TelnetClient client;
    connect(client);
    // A typed line of 200 characters.
    std::string text(192, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = char('a' + i % 26);
    const std::string line = "PRINT \"" + text + "\"";
    ASSERT_EQ(line.size(), 200u);
    EXPECT_EQ(run(client, line + "\r", 2), line + "\r\n" + text + "\r\nBrelk(2)# ");
    // Output longer than the 300-byte send buffer arrives whole.
    std::string wide(390, 'y');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = char('A' + i % 26);
    EXPECT_EQ(run(client, "PRINT \"" + wide + "\"\r", 3),
              "PRINT \"" + wide + "\"\r\n" + wide + "\r\nBrelk(3)# ");
}

TEST_F(ConsoleSession, QuitEndsTheConnection) {
    start({"--listen"});
    TelnetClient client;
    connect(client);
    const std::string who = peer(client);
    client.send("quit\r");
    std::string rest;
    EXPECT_TRUE(client.readUntilClosed(rest));
    EXPECT_EQ(rest, "quit\r\n");
    const int ended = program->waitLine("[log] Connection from " + who + " terminated");
    ASSERT_GE(ended, 0);
    EXPECT_GE(program->waitLine("[status] ", size_t(ended)), 0);
    // One press of Listen serves one connection.
    TelnetClient again;
    EXPECT_FALSE(again.connect(program->port()));
    EXPECT_TRUE(program->running());
}

TEST_F(ConsoleSession, ClosingTheClientMidLineEndsTheConnection) {
    start({"--listen"});
    TelnetClient client;
    connect(client);
    const std::string who = peer(client);
    client.send("PRI");
    std::string echo;
    EXPECT_TRUE(client.readUntil("PRI", echo));
    client.close();
    EXPECT_GE(program->waitLine("[log] Connection from " + who + " terminated"), 0);
    EXPECT_TRUE(program->running());
}

TEST_F(ConsoleSession, SecondClientIsToldTheConsoleIsBusy) {
    start({"--listen"});
    TelnetClient first;
    connect(first);
    // Each client that comes while the first is served gets one line, with
    // the moment the first was accepted, and is closed.
    const std::regex busy("The console has been busy with another connection since "
                          "(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) UTC\r\n");
    std::string since;
    for (int knock = 0; knock < 2; ++knock) {
        TelnetClient second;
        ASSERT_TRUE(second.connect(program->port()));
        std::string told;
        EXPECT_TRUE(second.readUntilClosed(told));
        std::smatch m;
        ASSERT_TRUE(std::regex_match(told, m, busy)) << told;
        if (knock == 1) {
            EXPECT_EQ(m[1].str(), since);
        }
        since = m[1].str();
        EXPECT_GE(program->waitLine("[log] Connection from " + peer(second) +
                                    " turned away: the console is busy"),
                  0);
    }
    // The first goes on undisturbed, and the port is its own again after it.
    EXPECT_EQ(run(first, "PRINT \"still here\"\r", 2),
              "PRINT \"still here\"\r\nstill here\r\nBrelk(2)# ");
    const std::string who = peer(first);
    first.send("QUIT\r");
    std::string rest;
    EXPECT_TRUE(first.readUntilClosed(rest));
    EXPECT_GE(program->waitLine("[log] Connection from " + who + " terminated"), 0);
    TelnetClient late;
    EXPECT_FALSE(late.connect(program->port()));
}

TEST_F(ConsoleSession, LinesEndedByLfAlone) {
    // What a pipe gives: LF alone ends a line; CR LF and CR NUL stay one
    // line end each, also among LF-ended lines.
    start({"--listen"});
    TelnetClient client;
    connect(client);
    EXPECT_EQ(run(client, "PRINT 1\n", 2), "PRINT 1\r\n1\r\nBrelk(2)# ");
    client.send("PRINT 2\r\nPRINT 3\n\nPRINT 4\r" + std::string(1, '\0') + "PRINT 5\n");
    std::string out;
    EXPECT_TRUE(client.readUntil("Brelk(7)# ", out)) << out;
    EXPECT_EQ(out, "PRINT 2\r\n2\r\nBrelk(3)# PRINT 3\r\n3\r\nBrelk(4)# \r\nBrelk(5)# "
                   "PRINT 4\r\n4\r\nBrelk(6)# PRINT 5\r\n5\r\nBrelk(7)# ");
    client.send("QUIT\n");
    EXPECT_TRUE(client.readUntilClosed(out));
    EXPECT_EQ(out, "QUIT\r\n");
}

TEST_F(ConsoleSession, ListenTwiceFailsToBind) {
    start({"--no-listen"});
    program->command("listen");
    ASSERT_GE(program->waitLine(waiting), 0);
    program->command("listen");
    EXPECT_GE(program->waitLine("[Error] Failed to bind socket"), 0);
    // The first listener still serves.
    TelnetClient client;
    connect(client);
    EXPECT_EQ(run(client, "PRINT \"ok\"\r", 2), "PRINT \"ok\"\r\nok\r\nBrelk(2)# ");
}

TEST_F(ConsoleSession, ListenWhileConnectedAlertsOnTheConsole) {
    start({"--listen"});
    TelnetClient client;
    connect(client);
    // The connection holds the port: the alert of the second listener goes to
    // the open console.
    program->command("listen");
    std::string out;
    EXPECT_TRUE(client.readUntil("Error: Failed to bind socket\r\n", out)) << out;
    EXPECT_EQ(run(client, "PRINT \"ok\"\r", 2), "PRINT \"ok\"\r\nok\r\nBrelk(2)# ");
}

TEST_F(ConsoleSession, RelistenServesTheNextClient) {
    start({}); // the front-end presses Listen again after every connection
    for (int round = 1; round <= 3; ++round) {
        TelnetClient client;
        connect(client, round);
        EXPECT_EQ(run(client, "PRINT \"round %d\" " + std::to_string(round) + "\r", 2),
                  "PRINT \"round %d\" " + std::to_string(round) + "\r\nround " +
                      std::to_string(round) + "\r\nBrelk(2)# ");
        if (round == 2) {
            client.close(); // leaving without QUIT
        } else {
            client.send("QUIT\r");
            std::string rest;
            EXPECT_TRUE(client.readUntilClosed(rest));
            client.close(); // as a telnet client does when the device has closed
        }
        EXPECT_GE(program->waitOccurrence("[status] ", round), 0);
    }
}

TEST_F(ConsoleSession, ClientLeavingDuringLongOutput) {
    start({});
    TelnetClient client;
    connect(client);
    // A megabyte of memory dump; the client resets the connection
    // while it streams.
    client.send("PD 0xA0000000 0x40000\r");
    std::string some;
    EXPECT_TRUE(client.readUntil("\r\n", some));
    EXPECT_TRUE(client.readUntil("\r\n", some));
    client.close(true);
    // The program goes on and can be reached again.
    TelnetClient next;
    connect(next, 2);
    EXPECT_EQ(run(next, "PRINT \"back\"\r", 2), "PRINT \"back\"\r\nback\r\nBrelk(2)# ");
    EXPECT_TRUE(program->running());
}

} // namespace

// --- A client that misbehaves, and a handheld that cannot be read -----------

namespace {

const std::string helpLast = "WHAMI";

} // namespace

TEST_F(ConsoleSession, LinesInOnePacketThenQuitArriveWhole) {
    // A pasted or piped session: every line in one packet. The device shuts
    // its sending side down after QUIT and reads the client's LF, so the
    // client sees every answer before the connection ends.
    start({"--listen"});
    TelnetClient client;
    connect(client);
    client.send("PRINT \"one\"\r\nHELP\r\nPRINT \"two\"\r\nQUIT\r\n");
    std::string all;
    EXPECT_TRUE(client.readUntilClosed(all));
    const std::string head = "PRINT \"one\"\r\none\r\nBrelk(2)# HELP\r\n";
    EXPECT_EQ(all.substr(0, head.size()), head);
    EXPECT_NE(all.find("\r\n" + helpLast + "\r\n"), std::string::npos) << all;
    const std::string tail = "PRINT \"two\"\r\ntwo\r\nBrelk(4)# QUIT\r\n";
    ASSERT_GE(all.size(), tail.size());
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);
}

TEST_F(ConsoleSession, UnreadableTranslationTableStillGivesBannerAndPrompt) {
    // A translation table base that points at nothing: the banner's
    // translations fault. They are reported, the rest of the banner and the
    // prompt follow, and the next client is served the same way.
    start({});
    TelnetClient first;
    connect(first);
    first.send("SET CP(15,2) 0\rQUIT\r");
    std::string rest;
    EXPECT_TRUE(first.readUntilClosed(rest));
    first.close();

    for (int round = 2; round <= 3; ++round) {
        TelnetClient next;
        const std::string greeting = connect(next, round);
        const std::vector<std::string> lines = splitLines(greeting);
        const std::vector<std::string> normal = expectedGreeting();
        ASSERT_EQ(lines.size(), normal.size() + 2) << greeting;
        auto unmapped = [](std::string fb) { return fb.replace(fb.find('/') + 1, 8, "FFFFFFFF"); };
        const std::regex fault("Error: Access fault at address [0-9a-f]{8}");
        EXPECT_EQ(lines[8], unmapped(normal[8])) << greeting;
        EXPECT_TRUE(std::regex_match(lines[9], fault)) << lines[9];
        EXPECT_EQ(lines[10], unmapped(normal[9])) << greeting;
        EXPECT_TRUE(std::regex_match(lines[11], fault)) << lines[11];
        EXPECT_EQ(greeting.substr(greeting.size() - 19), telnetOffer + "Brelk(1)# ");
        EXPECT_EQ(run(next, "PRINT \"ok\"\r", 2), "PRINT \"ok\"\r\nok\r\nBrelk(2)# ");
        next.send("QUIT\r");
        EXPECT_TRUE(next.readUntilClosed(rest));
    }
}

TEST_F(ConsoleSession, SubnegotiationNeverReachesTheLine) {
    start({"--listen"});
    TelnetClient client;
    connect(client);
    // Terminal type and window size, as clients send them unasked.
    const std::string ttype = std::string("\xff\xfa\x18\x00xterm\xff\xf0", 11);
    const std::string naws = std::string("\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0", 9);
    EXPECT_EQ(run(client, ttype + "PRINT \"a" + naws + "b\"\r", 2),
              "PRINT \"ab\"\r\nab\r\nBrelk(2)# ");
}

TEST_F(ConsoleSession, OverlongLineIsRefusedWithOneError) {
    start({"--listen"});
    TelnetClient client;
    connect(client);
    const std::string typed = "PRINT \"" + std::string(70000, 'z') + "\"";
    // Up to the bound the line is echoed; the rest is dropped.
    EXPECT_EQ(run(client, typed + "\r", 2),
              typed.substr(0, 65536) + "\r\nError: line 1: Line longer than 65536 characters " +
                  "refused\r\nBrelk(2)# ");
    EXPECT_EQ(run(client, "PRINT \"fine\"\r", 3), "PRINT \"fine\"\r\nfine\r\nBrelk(3)# ");
}

TEST_F(ConsoleSession, SlowClientReadsAWholeDump) {
    // A client that reads slowly holds the dump back, but every byte
    // arrives: the send bound counts time without progress, not the total.
    start({});
    const std::string dump = "PD 0xA0000000 0x8000\r";
    TelnetClient fast;
    connect(fast);
    const std::string whole = run(fast, dump, 2);
    fast.send("QUIT\r");
    std::string rest;
    EXPECT_TRUE(fast.readUntilClosed(rest));
    fast.close();

    TelnetClient slow;
    slow.setReceiveBuffer(2048);
    connect(slow, 2);
    slow.setReadPause(2);
    // Every row is the same, byte for byte, except the one at a0002000: the
    // simulated kernel's data page, whose fourth word counts the interrupts
    // it served. It moves on when the system serves a tick between the two
    // dumps, as it does while the handheld's executable keeps the core busy,
    // so in both texts that row is replaced by a mark.
    const auto countRowApart = [](std::string text) {
        const size_t row = text.find("\na0002000 | ");
        if (row != std::string::npos)
            text.replace(row + 1, text.find('\r', row) - row - 1, "(count)");
        return text;
    };
    EXPECT_EQ(countRowApart(run(slow, dump, 2)), countRowApart(whole));
    EXPECT_EQ(splitLines(whole).size(), 0x8000u / 16 + 1);
}

TEST_F(ConsoleSession, SlowClientsInterruptOvertakesTheQueuedOutput) {
    // A client with a small window that does not read while a 4 MB dump is
    // produced. Its interrupt is taken at the dump's next pass, while it
    // still reads nothing: the line typed behind it runs. What it gets
    // before the stop is little, in whole rows in order from the first.
    start({});
    TelnetClient client;
    client.setReceiveBuffer(16 * 1024);
    connect(client);
    client.send("PD 0xA0000000 0x100000\r");
    std::this_thread::sleep_for(std::chrono::seconds(2));
    client.send("\x03PRINT \"next\"\r");
    EXPECT_GE(program->waitLine("[log] next"), 0);
    std::string out;
    ASSERT_TRUE(client.readUntil("Brelk(3)# ", out)) << out.size() << program->dump();
    const std::string end = "Information: line 1: Command stopped\r\nBrelk(2)# "
                            "PRINT \"next\"\r\nnext\r\nBrelk(3)# ";
    ASSERT_GE(out.size(), end.size());
    EXPECT_EQ(out.substr(out.size() - end.size()), end);
    EXPECT_LT(out.size(), 512u * 1024);
    std::istringstream rows(out.substr(0, out.size() - end.size()));
    std::string row;
    ASSERT_TRUE(std::getline(rows, row));
    EXPECT_EQ(row, "PD 0xA0000000 0x100000\r");
    uint32_t address = 0xA0000000;
    const std::regex shape("[0-9a-f]{8} \\| ([0-9a-f]{8} ){4}\\| .{16}\r");
    for (; std::getline(rows, row); address += 16) {
        char start[9];
        std::snprintf(start, sizeof start, "%08x", address);
        ASSERT_TRUE(std::regex_match(row, shape) && row.compare(0, 8, start) == 0)
            << "row " << std::hex << address << ": " << row;
    }
    EXPECT_GT(address, 0xA0000000u);
}

TEST_F(ConsoleSession, StalledClientEndsItsConnection) {
    // A client that never reads a 1 MiB dump: once the buffers are full the
    // send makes no progress, the connection ends with a log line and the
    // next client is served.
    start({});
    TelnetClient stalled;
    stalled.setReceiveBuffer(4096);
    connect(stalled);
    const std::string who = peer(stalled);
    stalled.send("PD 0xA0000000 0x100000\r");
    // The host's buffers take a few megabytes before the sends block, and the
    // bound is 10 s: longer than one guard time of the transcript reader. The
    // handheld's executable (BRELK_TEST_BINARY), all of it on the emulated
    // core, takes several times as long to print those megabytes: a run of
    // it waits longer before it takes the program for hung.
    const int guards = std::getenv("BRELK_TEST_BINARY") ? 12 : 4;
    int stopped = -1;
    for (int wait = 0; wait < guards && stopped < 0; ++wait)
        stopped = program->waitLine("[log] Connection from " + who +
                                    " stopped reading for 10000 ms, closed");
    EXPECT_GE(stopped, 0);
    EXPECT_GE(program->waitLine("[log] Connection from " + who + " terminated"), 0);
    TelnetClient next;
    connect(next, 2);
    EXPECT_EQ(run(next, "PRINT \"next\"\r", 2), "PRINT \"next\"\r\nnext\r\nBrelk(2)# ");
}
