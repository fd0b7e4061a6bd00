// The console's line editor, driven by a scripted in-memory terminal: what
// the client types goes in as chunks of bytes, everything the editor writes
// back is recorded.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "console/terminal.h"

namespace {

// Overriding the two transport calls is enough to run readLine without a socket. A test queues
// chunks, calls readLine, then compares getLine and the recorded output. Deriving from the editor
// also lets capacity() reach its buffer size.
class ScriptedTerminal : public brelkTerminal {
  public:
    std::deque<std::string> chunks; // one chunk per readBytes
    // EndTest uses 0 for a closed connection and -1 for an error. A script that should give a line
    // must hold its line end, or readLine runs into this value.
    int endResult = 0;              // what readBytes returns when the script ends
    std::string written;
    // One entry per writeBytes call, because the joined text in written cannot show how many
    // writes produced it.
    std::vector<std::string> writes;
    int reads = 0;

    int readBytes(char* buffer, int length) override {
        ++reads;
        if (chunks.empty()) return endResult;
        std::string& c = chunks.front();
        // A chunk longer than the caller's buffer goes out in parts: only the n bytes copied are
        // erased, and the rest stays in front for the next read. Bytes of two chunks are never
        // joined in one read, so a test decides where reads are cut.
        const size_t n = std::min(c.size(), size_t(length));
        c.copy(buffer, n);
        c.erase(0, n);
        // A spent chunk has to go at once, as the next read would otherwise return 0 bytes, which
        // the editor takes for a closed connection.
        if (c.empty()) chunks.pop_front();
        return int(n);
    }
    int writeBytes(const char* buffer, int length) override {
        writes.emplace_back(buffer, size_t(length));
        written.append(buffer, size_t(length));
        return length;
    }
    // Feeds the input as one chunk, or one byte per read as a network
    // terminal receives it.
    void feed(const std::string& input, bool bytewise) {
        if (!bytewise) {
            chunks.push_back(input);
            return;
        }
        for (char c : input)
            chunks.push_back(std::string(1, c));
    }
    uint32_t capacity() const { return lineCapacity; }
};

const std::string P = "P> ";
// What the editor writes to remove the character before the cursor: one column left, a blank over
// the character, one column left again. The key that the client sends is cleft below.
const std::string left = "\x1b[D \x1b[D";
const std::string up = "\x1b[A", down = "\x1b[B", right = "\x1b[C", cleft = "\x1b[D";
const std::string erase = "\r\x1b[K"; // column 0, erase to the end of the line
// NUL is built from a count, since a string made from the literal "\0" would stop at the zero and
// be empty.
const std::string ESC = "\x1b", DEL = "\x7f", NUL(1, '\0');
// Telnet command bytes.
const std::string IAC = "\xff", EC = "\xf7", EL = "\xf8", GA = "\xf9", SB = "\xfa", WILL = "\xfb",
                  WONT = "\xfc", DO = "\xfd", DONT = "\xfe";

struct EditCase {
    const char* name;
    // Each entry brings its own line end, so a case can set how the line before ended. That
    // decides whether a following LF is the tail of a CR LF or an Enter of its own.
    std::vector<std::string> before; // lines entered first
    std::string input;               // what is typed for the line under test
    std::string line;                // the line it gives
    std::string echo;                // everything written for it, prompt included
};

// Cursor left blanks a character on the screen but keeps it behind the cursor, where cursor right
// or down brings it back and Enter cuts it off. In "backspace in the middle", abc and two lefts
// leave a before the cursor and bc behind it; the backspace removes the a, and two rights echo b
// and c again, giving bc. Some literals are joined with + so that a hex escape does not swallow a
// following letter: "\xf0b" would be read as one escape.
const std::vector<EditCase> editCases = {
    {"plain", {}, "abc\r", "abc", P + "abc\r\n"},
    {"empty", {}, "\r", "", P + "\r\n"},
    {"backspace", {}, "ab\bc\r", "ac", P + "ab" + left + "c\r\n"},
    {"delete", {}, "ab" + DEL + "c\r", "ac", P + "ab" + left + "c\r\n"},
    {"backspace at start does nothing", {}, "\ba\r", "a", P + "a\r\n"},
    {"backspace in the middle",
     {},
     "abc" + cleft + cleft + "\b" + right + right + "\r",
     "bc",
     P + "abc" + left + left + left + "bc\r\n"},
    {"cursor left cuts at the cursor", {}, "abc" + cleft + "\r", "ab", P + "abc" + left + "\r\n"},
    {"cursor left at start does nothing", {}, cleft + "a\r", "a", P + "a\r\n"},
    {"insert in the middle",
     {},
     "ac" + cleft + "b" + right + "\r",
     "abc",
     P + "ac" + left + "bc\r\n"},
    {"cursor right at the end does nothing", {}, "ab" + right + "\r", "ab", P + "ab\r\n"},
    {"cursor down recalls the previous line", {"abc\r"}, down + "\r", "abc", P + "abc\r\n"},
    {"cursor right recalls one byte each",
     {"abc\r"},
     right + right + right + "\r",
     "abc",
     P + "abc\r\n"},
    {"partial recall", {"abc\r"}, right + "x\r", "ax", P + "ax\r\n"},
    {"new text cuts the previous line", {"abc\r"}, "x\r", "x", P + "x\r\n"},
    {"cursor up erases and prompts again", {}, "ab" + up + "\r", "", P + "ab" + erase + P + "\r\n"},
    {"cursor up then down restores",
     {},
     "ab" + up + down + "\r",
     "ab",
     P + "ab" + erase + P + "ab\r\n"},
    {"unknown cursor key", {}, "a" + ESC + "[Zb\r", "ab", P + "ab\r\n"},
    {"escape without bracket drops the next byte", {}, "a" + ESC + "xb\r", "ab", P + "ab\r\n"},
    {"telnet erase character", {}, "ab" + IAC + EC + "\r", "a", P + "ab" + left + "\r\n"},
    {"telnet erase line", {}, "ab" + IAC + EL + "c\r", "c", P + "ab" + erase + P + "c\r\n"},
    {"telnet go ahead", {}, "a" + IAC + GA + "b\r", "ab", P + "ab\r\n"},
    {"telnet subnegotiation skipped whole",
     {},
     "a" + IAC + SB + "\x18" + NUL + "xterm" + IAC + "\xf0" + "b\r",
     "ab",
     P + "ab\r\n"},
    {"subnegotiation with a doubled IAC and a CR",
     {},
     "a" + IAC + SB + "\x1f" + IAC + IAC + "\r\x50" + IAC + "\xf0" + "b\r",
     "ab",
     P + "ab\r\n"},
    {"subnegotiation then option reply",
     {},
     IAC + SB + "\x18" + NUL + "vt100" + IAC + "\xf0" + IAC + WILL + "\x1f" + "ok\r",
     "ok",
     P + "ok\r\n"},
    {"telnet other command", {}, "a" + IAC + "\xf1" + "b\r", "ab", P + "ab\r\n"},
    {"client option replies",
     {},
     IAC + WILL + "\x01" + IAC + WONT + "\x03" + IAC + DO + "\x03" + IAC + DONT + "\x01" + "ok\r",
     "ok",
     P + "ok\r\n"},
    {"option code may be any byte", {}, IAC + DO + "\ra\r", "a", P + "a\r\n"},
    {"lone 255 starts a command", {}, IAC + "ab\r", "b", P + "b\r\n"},
    {"control bytes are dropped",
     {},
     "a\x01\x02\x07\t\x0b\x1f" + std::string("b\r"),
     "ab",
     P + "ab\r\n"},
    {"high bytes are text",
     {},
     "\x80\xa0\xe9\xfe\r",
     "\x80\xa0\xe9\xfe",
     P + "\x80\xa0\xe9\xfe\r\n"},
    {"CR LF", {"x\r\n"}, "abc\r\n", "abc", P + "abc\r\n"},
    {"CR NUL", {"x\r" + NUL}, "abc\r" + NUL, "abc", P + "abc\r\n"},
    {"LF alone", {}, "abc\n", "abc", P + "abc\r\n"},
    {"LF after an LF line", {"x\n"}, "abc\n", "abc", P + "abc\r\n"},
    {"LF after CR LF is an empty line", {"x\r\n"}, "\n", "", P + "\r\n"},
    {"LF after CR NUL is an empty line", {"x\r" + NUL}, "\n", "", P + "\r\n"},
    {"LF as an option code ends nothing", {}, IAC + DO + "\nab\n", "ab", P + "ab\r\n"},
    {"interrupts are dropped",
     {},
     "a\x03" + IAC + "\xf4" + IAC + "\xf3" + "b\r",
     "ab",
     P + "ab\r\n"},
    {"sequence state ends with the line", {"a\r"}, "[Db\r", "[Db", P + "[Db\r\n"},
};

// The flag picks the feeding: false for one chunk, true for one byte per read. The second cuts
// each escape and telnet sequence between its bytes, so a case passes only if the editor keeps its
// state across reads.
class EditTest : public ::testing::TestWithParam<std::tuple<EditCase, bool>> {};

TEST_P(EditTest, LineAndEcho) {
    const auto& [c, bytewise] = GetParam();
    ScriptedTerminal t;
    std::string all;
    for (const auto& b : c.before)
        all += b;
    // Everything is queued before the first readLine. As one chunk, the bytes after an Enter are
    // then already read and must be kept for the next call.
    t.feed(all + c.input, bytewise);
    for (size_t i = 0; i < c.before.size(); ++i) {
        // A "line" of only NUL is the tail of a CR NUL and ends nothing.
        if (c.before[i].find_first_of("\r\n") == std::string::npos) continue;
        ASSERT_TRUE(t.readLine(P.c_str()));
    }
    // Leaves just the echo of the line under test. The LF or NUL that ends an earlier CR pair is
    // read only after this point, so it would show here if it were echoed or taken for an Enter.
    t.written.clear();
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_EQ(std::string(t.getLine()), c.line);
    EXPECT_EQ(t.written, c.echo);
}

INSTANTIATE_TEST_SUITE_P(Terminal, EditTest,
                         ::testing::Combine(::testing::ValuesIn(editCases), ::testing::Bool()),
                         [](const auto& info) {
                             std::string n = std::get<0>(info.param).name;
                             // Test names may hold only letters, digits and underscores. The cast
                             // keeps isalnum from getting a negative value for a high byte, which
                             // is undefined.
                             for (char& ch : n)
                                 if (!isalnum(uint8_t(ch))) ch = '_';
                             return n + (std::get<1>(info.param) ? "_bytewise" : "_chunk");
                         });

TEST(Terminal, TelnetOptionsInOneWrite) {
    ScriptedTerminal t;
    EXPECT_TRUE(t.sendTelnetOptions());
    ASSERT_EQ(t.writes.size(), 1u);
    // Three commands of three bytes each, by the constants above: WILL 1, WILL 3 and DO 3.
    EXPECT_EQ(t.writes[0], "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x03");
}

TEST(Terminal, LongLineGrowsTheBuffer) {
    ScriptedTerminal t;
    std::string line;
    for (int i = 0; i < 200; ++i)
        line += char('a' + i % 26);
    t.feed(line + "\r", true);
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_EQ(std::string(t.getLine()), line);
    EXPECT_EQ(t.written, P + line + "\r\n");
    // 200 bytes of text and one more for the terminating zero.
    EXPECT_GE(t.capacity(), 201u);
}

TEST(Terminal, LineGrowsGeometrically) {
    // A line of 60000 bytes typed in one go: the buffer doubles, so it is
    // reallocated a few times, not once per 32 bytes.
    ScriptedTerminal t;
    std::string line;
    for (int i = 0; i < 60000; ++i)
        line += char('a' + i % 26);
    t.feed(line + "\r", false);
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_EQ(std::string(t.getLine()), line);
    EXPECT_GE(t.capacity(), 60001u);
    // A buffer that doubles only when it is too small ends below twice the need. Doubling from 32,
    // for example, it would stop at 65536, between 60001 and 120002.
    EXPECT_LE(t.capacity(), 2u * 60001u);
}

TEST(Terminal, LongLineAfterLongLineKeepsTheRecall) {
    // The previous line lies behind the cursor while the next is typed; a
    // recall after typing brings back what is behind.
    ScriptedTerminal t;
    const std::string first(30000, 'x');
    const std::string second(30000, 'y');
    t.feed(first + "\r" + second + down + "\r", false);
    ASSERT_TRUE(t.readLine(P.c_str()));
    ASSERT_TRUE(t.readLine(P.c_str()));
    // Typing moves the old line along instead of overwriting it. If the 30000 y had replaced the
    // 30000 x, nothing would be left for the recall, and the line would be second alone.
    EXPECT_EQ(std::string(t.getLine()), second + first);
}

TEST(Terminal, LineAtTheBoundIsTaken) {
    ScriptedTerminal t;
    // The bound counts the text without its line end, and a line of exactly this length still
    // passes.
    const std::string line(brelkTerminal::maxLineLength, 'q');
    t.feed(line + "\r", false);
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_FALSE(t.lineRefused());
    EXPECT_EQ(std::string(t.getLine()), line);
}

TEST(Terminal, LineOverTheBoundIsRefusedAndTheNextOneWorks) {
    ScriptedTerminal t;
    const std::string line(brelkTerminal::maxLineLength + 10, 'q');
    // The good line follows in the same chunk, so the editor has to skip the surplus up to the
    // Enter and no further.
    t.feed(line + "\rok\r", false);
    // A refused line still counts as read: false is kept for the end of the connection. A caller
    // therefore has to ask lineRefused before it uses the empty line.
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_TRUE(t.lineRefused());
    EXPECT_EQ(std::string(t.getLine()), "");
    // What lay beyond the bound was not echoed.
    EXPECT_EQ(t.written, P + std::string(brelkTerminal::maxLineLength, 'q') + "\r\n");
    t.written.clear();
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_FALSE(t.lineRefused());
    EXPECT_EQ(std::string(t.getLine()), "ok");
    // The refused line is not there to recall either.
    t.feed(down + "\r", false);
    ASSERT_TRUE(t.readLine(P.c_str()));
    // Had the refused bytes stayed behind the cursor while "ok" was typed, this recall could bring
    // them back after it.
    EXPECT_EQ(std::string(t.getLine()), "ok");
}

TEST(Terminal, BytesAfterEnterStartTheNextLine) {
    ScriptedTerminal t;
    // The first read gives two whole lines and the start of an escape. The D of the second chunk
    // completes a cursor left, which does nothing at the start of a line, so only the x remains.
    t.chunks = {"ab\rcd\r\x1b[", "Dx\r"};
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_EQ(std::string(t.getLine()), "ab");
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_EQ(std::string(t.getLine()), "cd");
    EXPECT_EQ(t.reads, 1); // both lines came from the first chunk
    // The escape begun before the chunk ended goes on in the next one.
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_EQ(std::string(t.getLine()), "x");
    EXPECT_EQ(t.reads, 2);
}

TEST(Terminal, EveryLineStartsWithThePrompt) {
    ScriptedTerminal t;
    t.feed("a\rb\r", false);
    ASSERT_TRUE(t.readLine("1# "));
    ASSERT_TRUE(t.readLine("2# "));
    // The b was already waiting when the first line ended, yet it is echoed only after the second
    // prompt: input typed ahead shows up in the call that takes it.
    EXPECT_EQ(t.written, "1# a\r\n2# b\r\n");
}

struct EndCase {
    const char* name;
    std::string typed;
    int endResult;
};

class EndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndTest, ReadLineFails) {
    ScriptedTerminal t;
    // Fed bytewise, so that the end comes as a read of its own after the typed bytes. Text without
    // an Enter is not handed out as a line.
    t.feed(GetParam().typed, true);
    t.endResult = GetParam().endResult;
    EXPECT_FALSE(t.readLine(P.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Terminal, EndTest,
                         ::testing::Values(EndCase{"closed_before_typing", "", 0},
                                           EndCase{"closed_mid_line", "ab", 0},
                                           EndCase{"closed_mid_escape", "ab\x1b[", 0},
                                           EndCase{"error_mid_line", "ab", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Terminal, CloseAfterALineEndsTheNext) {
    ScriptedTerminal t;
    t.feed("ls\r", false);
    ASSERT_TRUE(t.readLine(P.c_str()));
    EXPECT_FALSE(t.readLine(P.c_str()));
    // The failed call leaves the last line in place, so a caller must go by the result of readLine
    // and not by the text.
    EXPECT_EQ(std::string(t.getLine()), "ls");
}

TEST(Terminal, GetLineBeforeAnyLineIsEmpty) {
    ScriptedTerminal t;
    // getLine must give a valid empty string from the start, as building a std::string from a null
    // pointer is undefined.
    EXPECT_EQ(std::string(t.getLine()), "");
}

} // namespace
