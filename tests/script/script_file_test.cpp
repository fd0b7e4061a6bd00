/*
 * Writes small scripts into a temporary folder that serves a simulated handheld as its file
 * system, runs them and compares the captured output with the expected lines. The cases fix how a
 * file is cut into lines and how errors number them, also when scripts are nested, missing or run
 * themselves. A case first writes its files, then starts one directly through runFile or types a
 * command through run. The program's global folder points at the handheld's root during each case
 * and is restored afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "capture.h"
#include "output/program.h"
#include "platform/wince.h"
#include "script/script.h"
#include "sim/handheld.h"
#include "tests/support/handheld_fixture.h"

namespace {

using scripttest::Lines;

// Scripts are files of the handheld: a handheld with a fresh folder as its
// file system and the program in its root.
class ScriptFileTest : public scripttest::ScriptTest {
  protected:
    void SetUp() override {
        sim::Options o = testsupport::fastOptions();
        // The root must be in the options before the handheld is built from them.
        o.root = root_.path();
        machine_ = std::make_unique<sim::Handheld>(o);
        // Saves the global folder before it is overwritten. The whole array of 201 characters is
        // copied, so the length of the text does not matter. With "\" in its place, a relative
        // name such as nosuch.txt is opened as \nosuch.txt.
        std::char_traits<char16_t>::copy(savedDir_, programDir, 201);
        programDir[0] = u'\\';
        programDir[1] = 0;
        ScriptTest::SetUp();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        std::char_traits<char16_t>::copy(programDir, savedDir_, 201);
        machine_.reset();
    }

    void write(const std::string& name, const std::string& content) {
        // Creates the folders of a name like "dir/abs.txt" first. Names here use the host's
        // slashes, while the scripts use the handheld's backslashes.
        std::filesystem::create_directories((root_.path() / name).parent_path());
        root_.write(name, content);
    }
    // With complain false, a file that cannot be opened gives no output at all.
    Lines runFile(const char* name, bool complain = false) {
        runScript(name, complain);
        return taken();
    }

    // Declared before the handheld, so the folder is removed only after the handheld that uses it
    // is gone.
    testsupport::TempDir root_{"script"};
    std::unique_ptr<sim::Handheld> machine_;
    char16_t savedDir_[201];
};

TEST_F(ScriptFileTest, LinesAreCountedInTheFile) {
    write("count.txt", "PRINT one\n"
                       "\n"
                       "# a comment\n"
                       "   \n"
                       "PRINT \"%d\" 08\n"
                       "PRINT six\n");
    EXPECT_EQ(runFile("count.txt"),
              (Lines{"one", "[Error] line 5: Expected a number, got 08", "0", "six"}));
}

TEST_F(ScriptFileTest, CrLfAndLfBehaveTheSame) {
    const Lines expected = {"a", "[Error] line 2: Expected numeric <value>", "b 3"};
    write("lf.txt", "PRINT a\nSET v1\nPRINT \"b %d\" 3\n");
    write("crlf.txt", "PRINT a\r\nSET v1\r\nPRINT \"b %d\" 3\r\n");
    // Has a doubled CR before the LF, a CR after one and no line end at the last line, which must
    // run all the same.
    write("mixed.txt", "PRINT a\r\r\nSET v1\n\rPRINT \"b %d\" 3");
    EXPECT_EQ(runFile("lf.txt"), expected);
    EXPECT_EQ(runFile("crlf.txt"), expected);
    // A CR at the start of a line is a blank.
    EXPECT_EQ(runFile("mixed.txt"), expected);
}

TEST_F(ScriptFileTest, LongLinesRunInPieces) {
    // 450 characters: 199 + 199 + 52, each piece a line of its own.
    const std::string line = "PRINT " + std::string(444, 'a');
    write("long.txt", line + "\nPRINT \"%d\" 08\n");
    EXPECT_EQ(
        runFile("long.txt"),
        (Lines{std::string(193, 'a'), "[Error] Unknown keyword: `" + std::string(199, 'a') + "'",
               "[Error] Unknown keyword: `" + std::string(52, 'a') + "'",
               "[Error] line 4: Expected a number, got 08", "0"}));
}

TEST_F(ScriptFileTest, QuitDoesNotEndAScript) {
    write("quit.txt", "PRINT 1\nQUIT\nPRINT 3\n");
    EXPECT_EQ(runFile("quit.txt"), (Lines{"1", "3"}));
}

TEST_F(ScriptFileTest, NestedScriptsUseOneLineCounter) {
    write("outer.txt", "PRINT o1\nRUNSCRIPT inner\nPRINT \"%d\" 08\n");
    write("inner", "PRINT i1\nPRINT \"%d\" 08\n");
    EXPECT_EQ(runFile("outer.txt"),
              (Lines{"o1", "running inner", "i1", "[Error] line 2: Expected a number, got 08", "0",
                     "[Error] line 4: Expected a number, got 08", "0"}));
}

TEST_F(ScriptFileTest, RunscriptFromTheConsoleKeepsItsPromptNumber) {
    write("two.txt", "PRINT x\nPRINT y\n");
    EXPECT_EQ(run("RUNSCRIPT 'two.txt'", 17), (Lines{"running two.txt", "x", "y"}));
    // The number belongs to the typed line, so the count left behind by the script does not show
    // in it.
    EXPECT_EQ(run("PRINT \"%d\" 08", 18),
              (Lines{"[Error] line 18: Expected a number, got 08", "0"}));
}

TEST_F(ScriptFileTest, MissingScripts) {
    EXPECT_EQ(runFile("nosuch.txt"), Lines{});
    EXPECT_EQ(runFile("nosuch.txt", true), Lines{"[Error] Cannot open script file\n\\nosuch.txt"});
    EXPECT_EQ(runFile("\\dir\\gone.txt", true),
              Lines{"[Error] Cannot open script file\n\\dir\\gone.txt"});
    EXPECT_EQ(run("RUNSCRIPT nosuch"),
              (Lines{"running nosuch", "[Error] Cannot open script file\n\\nosuch"}));
    EXPECT_EQ(
        run("RUNSCRIPT \"\\dir\\nosuch.txt\""),
        (Lines{"running \\dir\\nosuch.txt", "[Error] Cannot open script file\n\\dir\\nosuch.txt"}));
}

TEST_F(ScriptFileTest, AbsoluteNamesAndEmptyScripts) {
    write("dir/abs.txt", "PRINT abs\n");
    EXPECT_EQ(runFile("\\dir\\abs.txt"), Lines{"abs"});
    write("empty.txt", "");
    // Even with complain set there is no message: an empty file opens normally and just has no
    // lines.
    EXPECT_EQ(runFile("empty.txt", true), Lines{});
}

TEST_F(ScriptFileTest, AScriptRunningItselfStops) {
    write("self.txt", "RUNSCRIPT 'self.txt'\n");
    // The only line of the file runs the file again, so without a limit this would not end.
    // Sixteen announcements and a single error are expected, and the command after them must still
    // work.
    Lines expected(16, "running self.txt");
    expected.push_back("[Error] line 1: Scripts nested too deeply, `self.txt' not run");
    EXPECT_EQ(runFile("self.txt"), expected);
    EXPECT_EQ(run("WHAMI"), Lines{"whami:"});
}

TEST_F(ScriptFileTest, SleepWaitsOnTheHandheldsClock) {
    const DWORD before = GetTickCount();
    EXPECT_EQ(run("SLEEP 250"), Lines{});
    // Only a lower bound, as a wait may take longer. The unsigned difference stays right even if
    // the tick counter wraps in between.
    EXPECT_GE(GetTickCount() - before, 250u);
}

} // namespace
