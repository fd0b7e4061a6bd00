// The log box, the status line, message boxes and the progress box on the
// handheld's window system, with the program's own dialog templates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "output/output.h"
#include "output/program.h"
#include "output/progress.h"
#include "sim/os/windows.h"
#include "tests/boot/test_machine.h"

namespace {

// Creates the program's main dialog on a simulated handheld and reads back what the output
// functions put into its controls. The functions find their window through the global mainDialog,
// which the fixture sets once the dialog exists and clears again before destroying it. Message
// boxes are caught by a screen observer that records them as "caption: text", and the console is
// present only in the test that captures one. The last group drives the progress box, which has a
// window of its own.
std::string ascii(const std::u16string& s) {
    return std::string(s.begin(), s.end());
}

class Screen : public sim::ScreenObserver {
  public:
    void messageBox(const std::u16string& caption, const std::u16string& text) override {
        boxes.push_back(ascii(caption) + ": " + ascii(text));
    }
    std::vector<std::string> boxes;
};

// Returning FALSE leaves every message to the default dialog handling, so only the output
// functions change the controls.
INT_PTR quietDialog(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

class MainDialogOutput : public testing::Test {
  protected:
    void SetUp() override {
        // The machine comes first, since the resource and window calls below all work on it.
        machine_ = testmachine::makeHandheld("hw6515");
        machine_->windows().setObserver(&screen_);
        HRSRC r = FindResourceW(programInstance, MAKEINTRESOURCEW(20), RT_DIALOG);
        ASSERT_NE(r, nullptr);
        dialog_ = CreateDialogIndirectParamW(programInstance, LoadResource(programInstance, r),
                                             nullptr, quietDialog, 0);
        ASSERT_NE(dialog_, nullptr);
        mainDialog = dialog_;
        log_ = GetDlgItem(dialog_, IDC_LOG);
        ASSERT_NE(log_, nullptr);
    }
    // This runs even when SetUp stopped at a failed assertion, hence the check on dialog_. Windows
    // go before the machine that owns them, and the observer is detached because screen_ is
    // declared after machine_ and would be destroyed first.
    void TearDown() override {
        progressClose();
        mainDialog = nullptr;
        if (dialog_) DestroyWindow(dialog_);
        machine_->windows().setObserver(nullptr);
        machine_.reset();
    }
    std::u16string text(HWND window) {
        int n = GetWindowTextLengthW(window);
        // One extra place takes the terminator that GetWindowTextW writes; the resize below drops
        // it again, and a failed call gives an empty text.
        std::u16string s(size_t(n) + 1, u'\0');
        int got = GetWindowTextW(window, s.data(), n + 1);
        s.resize(size_t(got < 0 ? 0 : got));
        return s;
    }
    std::string logText() { return ascii(text(log_)); }

    std::unique_ptr<sim::Handheld> machine_;
    Screen screen_;
    HWND dialog_ = nullptr;
    HWND log_ = nullptr;
};

TEST_F(MainDialogOutput, EachAppendIsALineEndedByCrLf) {
    logAppend(u"Detected CPU family: %s", u"PXA2xx");
    logAppend(u"%hs %d", "hello", 5);
    EXPECT_EQ(logText(), "Detected CPU family: PXA2xx\r\nhello 5\r\n");
}

TEST_F(MainDialogOutput, OneLfInsideGivesTwoLines) {
    logAppend(u"first\nsecond");
    EXPECT_EQ(logText(), "first\r\nsecond\r\n");
}

TEST_F(MainDialogOutput, ExpansionKeepsTheEndOfATextThatNoLongerFits) {
    // 300 characters and 200 LFs: with the final LF and a CR for each LF the
    // text needs 702 characters, of which the last 511 are kept.
    std::u16string source = std::u16string(300, u'x');
    for (int i = 0; i < 200; i++)
        source += u"\n";
    logAppend(u"%s", source.c_str());
    std::u16string expanded;
    // Builds the full expansion the simple way: 300 + 2 * 201 = 702 characters. Dropping the first
    // 191 leaves 109 x's and all 201 line ends.
    for (char16_t c : source + u"\n")
        expanded += c == u'\n' ? u"\r\n" : std::u16string(1, c);
    EXPECT_EQ(text(log_), expanded.substr(expanded.size() - 511));
}

TEST_F(MainDialogOutput, LongTextIsCutAndKeepsItsLineEnd) {
    // 510 characters and the LF; with the CR the first character is lost.
    std::u16string longText(600, u'y');
    // The 600 characters are cut to 510 before the line end is added. With CR LF that makes 512,
    // one more than fits, so 509 y's remain.
    logAppend(u"%s", longText.c_str());
    EXPECT_EQ(text(log_), std::u16string(509, u'y') + u"\r\n");
}

TEST_F(MainDialogOutput, FullBoxLosesItsOldestLinesOneAtATime) {
    // Five lines would make exactly 40 characters, which already counts as full, so the box holds
    // four, 32 characters.
    SendMessageW(log_, EM_SETLIMITTEXT, 40, 0);
    for (int i = 1; i <= 10; i++)
        logAppend(u"line%02d", i);
    // Four lines of eight characters: a fifth would reach the limit.
    EXPECT_EQ(logText(), "line07\r\nline08\r\nline09\r\nline10\r\n");
    // 32 + 22 = 54 is too long. Dropping one line leaves 46, still too long, and dropping the
    // second gives 38, which fits.
    logAppend(u"%hs", "a longer line here!!"); // 22 characters with CR LF
    EXPECT_EQ(logText(), "line09\r\nline10\r\na longer line here!!\r\n");
}

TEST_F(MainDialogOutput, TextLongerThanTheWholeBoxDoesNotHang) {
    // Even an empty box is too small for the second text, so the loop that removes old lines must
    // end when nothing is left to remove.
    SendMessageW(log_, EM_SETLIMITTEXT, 10, 0);
    logAppend(u"ab");
    logAppend(u"%hs", "much longer than ten characters");
    EXPECT_EQ(logText().find("ab\r\n"), std::string::npos);
    EXPECT_LE(text(log_).size(), 10u);
}

TEST_F(MainDialogOutput, WithoutDialogNothingHappens) {
    mainDialog = nullptr;
    logAppend(u"lost");
    logStatus(u"lost");
    mainDialog = dialog_;
    EXPECT_EQ(logText(), "");
}

TEST_F(MainDialogOutput, StatusLineTakesTheWholeText) {
    HWND status = GetDlgItem(dialog_, IDC_STATUS);
    // Unlike the log, the status line is replaced by each call and gets no line end.
    logStatus(u"Watching %d GPIOs", 3);
    EXPECT_EQ(ascii(text(status)), "Watching 3 GPIOs");
    logStatus(u"done");
    EXPECT_EQ(ascii(text(status)), "done");
}

TEST_F(MainDialogOutput, AlertWithoutConsoleIsAMessageBox) {
    // A digit in angle brackets at the very start picks the caption and is removed: 0 is an error,
    // 4 a warning, 6 information. Brackets further on are ordinary text, and a prefix that is no
    // digit stays in the text under the default caption, a warning.
    conAlert(u"<6>%hs %d", "hello", 1);
    conAlert(u"<0>line %d: Expected <seconds>", 3);
    conAlert(u"<4>careful");
    conAlert(u"<x>as it is");
    EXPECT_EQ(screen_.boxes,
              (std::vector<std::string>{"Information: hello 1", "Error: line 3: Expected <seconds>",
                                        "Warning: careful", "Warning: <x>as it is"}));
}

TEST_F(MainDialogOutput, AlertWithConsoleGoesToTheConsoleOnly) {
    // While this object lives the program has a console, so the alert goes there with its caption
    // as a prefix.
    testmachine::CapturedConsole console;
    conAlert(u"<0>boom");
    EXPECT_TRUE(screen_.boxes.empty());
    EXPECT_EQ(testmachine::CapturedConsole::lines(), (std::vector<std::string>{"Error: boom"}));
}

TEST_F(MainDialogOutput, ConPrintfWithoutConsoleShowsNothingButTheLogDoes) {
    // Plain console output is dropped without a console; only alerts fall back to a message box.
    // The log does not depend on the console.
    conPrintf(u"hidden");
    logAppend(u"hidden");
    EXPECT_TRUE(screen_.boxes.empty());
    EXPECT_EQ(logText(), "hidden\r\n");
}

// --- Progress box --------------------------------------------------------------------

TEST_F(MainDialogOutput, ProgressBoxShowsItsSelection) {
    ASSERT_TRUE(progressOpen(200));
    HWND bar = GetDlgItem(progressWindow(), 11);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 200);
    EXPECT_TRUE(progressSet(50));
    // Progress is shown as the end of the slider's selection, not as its position.
    EXPECT_EQ(SendMessageW(bar, TBM_GETSELEND, 0, 0), 50);
    EXPECT_TRUE(progressSet(150));
    EXPECT_EQ(SendMessageW(bar, TBM_GETSELEND, 0, 0), 150);
    progressClose();
    EXPECT_EQ(progressWindow(), nullptr);
    // False is how a caller learns that the box is gone.
    EXPECT_FALSE(progressSet(10));
}

TEST_F(MainDialogOutput, ProgressBoxEndsOnCancel) {
    ASSERT_TRUE(progressOpen(10));
    HWND box = progressWindow();
    // SendMessageW returns only after the box has handled the cancel, so the window must be gone
    // by the next line.
    SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(progressWindow(), nullptr);
    EXPECT_FALSE(progressSet(1));
}

TEST(ProgressBox, WithoutResourcesCannotOpen) {
    // Here the machine is made without the program's resources, so there is no template to build
    // the box from.
    auto machine = testmachine::makeHandheld("hw6515", false);
    EXPECT_FALSE(progressOpen(100));
    EXPECT_FALSE(progressSet(1));
    // Closing with nothing open must be harmless; the fixture's TearDown relies on that too.
    progressClose();
}

} // namespace
