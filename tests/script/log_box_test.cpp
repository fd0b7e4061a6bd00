// PRINT and MESSAGE on a handheld: the main dialog's log box and, without a
// remote console, message boxes.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture.h"
#include "output/output.h"
#include "output/program.h"
#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/os/windows.h"
#include "tests/support/handheld_fixture.h"

namespace {

using scripttest::Lines;
using scripttest::narrow;

// Records the message boxes as "[caption] text" instead of showing them. The lock covers boxes,
// which the callback fills and the fixture empties, in case the two happen on different threads.
struct Screen : sim::ScreenObserver {
    std::mutex lock;
    Lines boxes;
    void messageBox(const std::u16string& caption, const std::u16string& text) override {
        std::lock_guard<std::mutex> g(lock);
        boxes.push_back(std::string("[")
                            .append(narrow(caption.c_str()))
                            .append("] ")
                            .append(narrow(text.c_str())));
    }
};

class ScriptLogBoxTest : public scripttest::ScriptTest {
  protected:
    // The handheld has to exist, with its resources, before the dialog can be opened on it. The
    // observer is set before that, so a box raised while the dialog opens is recorded too.
    void SetUp() override {
        machine_ = std::make_unique<sim::Handheld>(testsupport::fastOptions({.resources = true}));
        machine_->windows().setObserver(&screen_);
        mainDialog = testsupport::openMainDialog();
        ASSERT_NE(mainDialog, nullptr);
        ScriptTest::SetUp();
    }
    // Undoes SetUp backwards: the window is destroyed while its handheld still exists, and the
    // global handle is cleared so that later tests do not write to a dead window.
    void TearDown() override {
        ScriptTest::TearDown();
        DestroyWindow(mainDialog);
        mainDialog = nullptr;
        machine_->windows().setObserver(nullptr);
        machine_.reset();
    }
    // The lines of the log box (each ends in CR LF); the box is emptied.
    Lines logLines() {
        HWND box = GetDlgItem(mainDialog, IDC_LOG);
        char16_t text[4096] = {};
        GetWindowTextW(box, text, 4096);
        SetWindowTextW(box, u"");
        Lines lines;
        std::string all = narrow(text);
        // Takes only text that has its CR LF; a rest without one is dropped. "a\r\nb\r\n" is cut
        // at 1 and 4 into a and b, and the search from 6 ends the loop.
        for (size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos;
             start = end + 2)
            lines.push_back(all.substr(start, end - start));
        return lines;
    }
    Lines boxes() {
        std::lock_guard<std::mutex> g(screen_.lock);
        Lines l;
        // The swap hands over the list and leaves an empty one, so the next call returns only
        // newer boxes.
        l.swap(screen_.boxes);
        return l;
    }

    // Declared before the handheld, hence destroyed after it: the observer outlives the windows
    // that report to it.
    Screen screen_;
    std::unique_ptr<sim::Handheld> machine_;
};

TEST_F(ScriptLogBoxTest, PrintGoesToConsoleAndLogBox) {
    EXPECT_EQ(run("PRINT \"%d, %d and %d\" 1 2 3"), Lines{"1, 2 and 3"});
    EXPECT_EQ(logLines(), Lines{"1, 2 and 3"});
    EXPECT_EQ(boxes(), Lines{});
}

TEST_F(ScriptLogBoxTest, MessageWithConsoleIsConsoleText) {
    // The two places mark the level differently: the console shows the caption in brackets, the
    // log box a "<6>" prefix.
    EXPECT_EQ(run("MESSAGE hello"), Lines{"[Information] hello"});
    EXPECT_EQ(logLines(), Lines{"<6>hello"});
    EXPECT_EQ(boxes(), Lines{});
}

TEST_F(ScriptLogBoxTest, WithoutConsoleMessagesAndErrorsAreBoxes) {
    // Without the hook there is no console to write to, so MESSAGE and the errors turn into boxes
    // while PRINT reaches the log box alone.
    outputHook = nullptr;
    executeLine("MESSAGE hello", 1);
    executeLine("PRINT quiet", 2);
    executeLine("SET X9 08", 3);
    // The one bad SET raises two boxes, first for the number and then for the value it leaves
    // missing. Neither appears in the log box.
    EXPECT_EQ(boxes(), (Lines{"[Information] hello", "[Error] line 3: Expected a number, got 08",
                              "[Error] line 3: Expected numeric <value>"}));
    EXPECT_EQ(logLines(), (Lines{"<6>hello", "quiet"}));
}

} // namespace
