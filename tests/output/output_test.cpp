// The output channels towards the console hook: severity prefixes, the
// 512-character cuts, the console writer for dumpers, the file printer and
// the program-directory path rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "output/output.h"
#include "output/program.h"
#include "sim/handheld.h"
#include "sim/os/kernel.h"
#include "tests/support/handheld_fixture.h"

namespace {

// Drives the output functions and checks what comes out at the far end. Console tests install a
// hook that records its calls in `captured`, print, and then read the records back; the thread
// test uses its own hook and buffer instead. File tests write to a temporary file and read it
// again, and path tests swap the global program directory for the length of one test. The hook and
// that directory are shared by the whole process, so whatever a test sets has to be put back
// before the next one runs.
struct HookCall {
    std::u16string text;
    // Kept apart from an empty string: a null caption becomes nullopt, so a call without a caption
    // never equals one whose caption is empty.
    std::optional<std::u16string> caption;
    bool operator==(const HookCall&) const = default;
};

// Held while the hook appends. The tests read and clear the list without it, so they may do so
// only while no other thread prints.
std::mutex capturedLock;
std::vector<HookCall> captured;

// Copies both strings, so the records stay valid after the caller's text buffer is gone.
void captureHook(const char16_t* text, const char16_t* caption) {
    std::lock_guard g(capturedLock);
    captured.push_back({text, caption ? std::optional<std::u16string>(caption) : std::nullopt});
}

// Keeps the low byte of each unit, so it suits ASCII texts only: U+0141 would turn into 'A'
// (0x41).
std::string narrowed(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

class ConsoleOutput : public testing::Test {
  protected:
    void SetUp() override {
        // The list outlives each test, so records left by the one before must go before the hook
        // can add new ones.
        captured.clear();
        outputHook = captureHook;
    }
    void TearDown() override { outputHook = nullptr; }
};

TEST_F(ConsoleOutput, ConPrintfHandsOneTextWithoutCaption) {
    // The angle brackets come in through an argument and must pass as plain text, with no caption
    // chosen from them.
    conPrintf(u"line %d: %hs", 7, "Expected <seconds>");
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], (HookCall{u"line 7: Expected <seconds>", std::nullopt}));
}

TEST_F(ConsoleOutput, ConPrintfCutsAt511Characters) {
    std::string longText(600, 'x');
    conPrintf(u"%hs", longText.c_str());
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].text, std::u16string(511, u'x'));
}

TEST_F(ConsoleOutput, WithoutHookConPrintfDropsTheText) {
    // Undoes what SetUp installed; TearDown setting it to null again does no harm.
    outputHook = nullptr;
    conPrintf(u"lost");
    EXPECT_TRUE(captured.empty());
}

// Without a console the text goes to the system's debug output, whole;
// with one, only to the console.
TEST_F(ConsoleOutput, WithoutHookConPrintfGoesToTheDebugOutput) {
    sim::Handheld machine{testsupport::fastOptions()};
    std::vector<std::u16string> debug;
    machine.kernel().setDebugListener([&](const std::u16string& text) { debug.push_back(text); });
    conPrintf(u"to the console %d", 1);
    // From here on the route changes: the text before this line may appear only in `captured`, the
    // two after it only in `debug`.
    outputHook = nullptr;
    conPrintf(u"row %d\t", 2);
    // The null file is not used by this printer. Its text takes the same route as conPrintf's, so
    // the added tab shows up in the debug output too.
    dumpPrinter{conFprintf}(nullptr, "piece %d\n", 3);
    EXPECT_EQ(captured, (std::vector<HookCall>{{u"to the console 1", std::nullopt}}));
    EXPECT_EQ(debug, (std::vector<std::u16string>{u"row 2\t", u"piece 3\n\t"}));
}

struct PrefixCase {
    const char16_t* format;
    const char16_t* caption;
    const char16_t* text;
};

class AlertPrefix : public ConsoleOutput, public testing::WithParamInterface<PrefixCase> {};

TEST_P(AlertPrefix, SelectsCaptionAndStripsPrefix) {
    const PrefixCase& c = GetParam();
    // Every case gets the same argument; formats without a conversion, such as <1>x, leave it
    // unused.
    conAlert(c.format, 42);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(narrowed(captured[0].text), narrowed(c.text));
    // Has to stop the test here, since the next line dereferences the caption.
    ASSERT_TRUE(captured[0].caption.has_value());
    EXPECT_EQ(narrowed(*captured[0].caption), narrowed(c.caption));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Levels, AlertPrefix, testing::Values(
    PrefixCase{u"<0>line %d: bad", u"Error", u"line 42: bad"},
    PrefixCase{u"<1>x", u"Error", u"x"},
    PrefixCase{u"<2>x", u"Error", u"x"},
    PrefixCase{u"<3>x", u"Warning", u"x"},
    PrefixCase{u"<4>x", u"Warning", u"x"},
    PrefixCase{u"<5>x", u"Warning", u"x"},
    PrefixCase{u"<6>%d", u"Information", u"42"},
    PrefixCase{u"<7>x", u"Information", u"x"},
    PrefixCase{u"<8>x", u"Information", u"x"},
    PrefixCase{u"<9>x", u"Information", u"x"},
    PrefixCase{u"no prefix", u"Warning", u"no prefix"}));

// Only '<', one digit and '>' at the very start count as a prefix. Anything else stays in the text
// under the default caption, Warning: <10>x has two digits, and a leading blank is enough to spoil
// <0>x. A bare <0> is valid and still reaches the hook, with an empty text.
INSTANTIATE_TEST_SUITE_P(Malformed, AlertPrefix, testing::Values(
    PrefixCase{u"<a>x", u"Warning", u"<a>x"},
    PrefixCase{u"<1x", u"Warning", u"<1x"},
    PrefixCase{u"<10>x", u"Warning", u"<10>x"},
    PrefixCase{u"(0)x", u"Warning", u"(0)x"},
    PrefixCase{u"<", u"Warning", u"<"},
    PrefixCase{u"<0", u"Warning", u"<0"},
    PrefixCase{u"<0>", u"Error", u""},
    PrefixCase{u" <0>x", u"Warning", u" <0>x"},
    PrefixCase{u"", u"Warning", u""}));
// clang-format on

TEST_F(ConsoleOutput, ConFprintfSendsThePieceWithATab) {
    dumpPrinter printer{conFprintf};
    // The result counts the formatted text without the tab: 1 for "5", although the hook receives
    // two characters.
    EXPECT_EQ(printer(nullptr, "%d", 5), 1);
    printer(nullptr, "CKEN: %08x\n", 0x00400000);
    ASSERT_EQ(captured.size(), 2u);
    EXPECT_EQ(captured[0], (HookCall{u"5\t", std::nullopt}));
    EXPECT_EQ(captured[1], (HookCall{u"CKEN: 00400000\n\t", std::nullopt}));
}

TEST_F(ConsoleOutput, ConFprintfCutsItsNarrowTextAt511Bytes) {
    std::string longText(700, 'y');
    conFprintf(nullptr, "%s", std::vector<fmt::Arg>{longText.c_str()});
    // 510 bytes and the tab still fit conPrintf's 511 characters.
    std::string fits(510, 'f');
    conFprintf(nullptr, "%s", std::vector<fmt::Arg>{fits.c_str()});
    ASSERT_EQ(captured.size(), 2u);
    // The 511-byte piece fills conPrintf's buffer, which has no room left for
    // the tab.
    EXPECT_EQ(captured[0].text, std::u16string(511, u'y'));
    EXPECT_EQ(captured[1].text, std::u16string(510, u'f') + u"\t");
}

// Two threads printing through the hook at once: each text arrives whole,
// even when the hook itself writes it out piece by piece.
std::u16string interleaved;
// Yields after each character to give the other thread a chance to cut in. It takes no lock
// itself, so the shared buffer stays whole only if conPrintf lets one text through at a time.
void slowHook(const char16_t* text, const char16_t*) {
    for (const char16_t* p = text; *p; p++) {
        interleaved.push_back(*p);
        std::this_thread::yield();
    }
    // Ends each text with a character that neither thread prints, so the test can split the buffer
    // again.
    interleaved.push_back(u'|');
}

TEST(ConsoleHook, TextsFromTwoThreadsDoNotInterleave) {
    interleaved.clear();
    outputHook = slowHook;
    auto writer = [](const char* line) {
        for (int i = 0; i < 200; i++)
            conPrintf(u"%hs", line);
    };
    std::thread a(writer, "aaaaaaaa"), b(writer, "bbbbbbbb");
    a.join();
    b.join();
    outputHook = nullptr;
    size_t lines = 0;
    for (size_t start = 0; start < interleaved.size(); lines++) {
        size_t end = interleaved.find(u'|', start);
        // Must stop the test: npos + 1 wraps to 0, and the loop would start over from the front
        // without end.
        ASSERT_NE(end, std::u16string::npos);
        std::u16string piece = interleaved.substr(start, end - start);
        EXPECT_TRUE(piece == u"aaaaaaaa" || piece == u"bbbbbbbb") << narrowed(piece);
        start = end + 1;
    }
    // Two threads with 200 texts each. The check on the pieces finds mixed texts, this one finds
    // lost ones.
    EXPECT_EQ(lines, 400u);
}

TEST(FilePrinter, WritesTheFormattedTextToTheFile) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    dumpPrinter printer{fileFprintf};
    std::string longLine(1000, 'z');
    // 5 + 1 + 8 + 1 + 2 + 1 characters, the newline included, make 18.
    EXPECT_EQ(printer(f, "GPLR0 %08x %s\n", 0x12345678, "ok"), 18);
    printer(f, "%s\n", longLine.c_str()); // files are not cut
    // A stream open for both needs a reposition between writing and reading; this also puts the
    // reader at the start.
    std::rewind(f);
    char buffer[2048] = {};
    size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, n), "GPLR0 12345678 ok\n" + longLine + "\n");
    EXPECT_EQ(printer(nullptr, "x"), -1);
}

// --- makeProgramPath -------------------------------------------------------------

class ProgramPath : public testing::Test {
  protected:
    // Copies n + 1 units to take the terminator along. Nothing checks the length, so the directory
    // must fit into programDir.
    void setDir(const char16_t* dir) {
        size_t n = std::char_traits<char16_t>::length(dir);
        std::char_traits<char16_t>::copy(programDir, dir, n + 1);
    }
    void SetUp() override { saved_ = programDir; }
    void TearDown() override { setDir(saved_.c_str()); }
    std::u16string saved_;
};

struct PathCase {
    // Becomes part of the test's name through the lambda below, so it must be unique and free of
    // blanks and punctuation.
    const char* name; // of the case
    const char16_t* dir;
    const char* file;
    const char* expected;
};

class ProgramPathJoin : public ProgramPath, public testing::WithParamInterface<PathCase> {};

TEST_P(ProgramPathJoin, JoinsDirectoryAndName) {
    const PathCase& c = GetParam();
    setDir(c.dir);
    char out[100];
    makeProgramPath(c.file, out, sizeof out);
    EXPECT_STREQ(out, c.expected);
}

// A leading backslash marks a name as absolute. The directories bring their own closing backslash.
// In the last case U+00E9 becomes the byte E9, while U+4E2D has no place in the code page and
// comes out as a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramPathJoin,
    testing::Values(PathCase{"PlainNameGoesIntoTheProgramDirectory", u"\\Storage Card\\brelk\\",
                             "zimage", "\\Storage Card\\brelk\\zimage"},
                    PathCase{"AbsoluteNameStaysAsItIs", u"\\Storage Card\\brelk\\",
                             "\\Windows\\startup.txt", "\\Windows\\startup.txt"},
                    PathCase{"EmptyDirectoryLeavesTheName", u"", "default.txt", "default.txt"},
                    PathCase{"DirectoryIsConvertedToTheCodePage", u"\\Caf\u00e9\\\u4e2d\\", "a",
                             "\\Caf\xE9\\ \\a"}),
    [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramPath, CopyIsLimitedToTheBufferSize) {
    setDir(u"\\dir\\");
    char out[8];
    makeProgramPath("filename.txt", out, sizeof out);
    EXPECT_STREQ(out, "\\dir\\fi");
    makeProgramPath("\\absolute-and-long", out, sizeof out);
    EXPECT_STREQ(out, "\\absolu");
    // Starts as 'x' to prove that the terminator is written even when nothing else fits.
    char one[1] = {'x'};
    makeProgramPath("name", one, sizeof one);
    EXPECT_EQ(one[0], '\0');
}

} // namespace
