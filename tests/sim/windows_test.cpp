// The simulated window system: dialogs from the program's own compiled
// resources, the modal loop, edit controls, the trackbar, message boxes, the
// cursor and the resource calls.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/os/windows.h"
#include "tests/sim/sim_test_util.h"

namespace {

// The same bit means different things for different window classes: 0x80 is DS_MODALFRAME on a
// dialog, ES_AUTOHSCROLL on an edit control and TBS_NOTHUMB on a trackbar, and 0x800 is DS_CENTER
// or ES_READONLY. A style word can only be read together with its class.
constexpr uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_VISIBLE = 0x10000000,
                   WS_DISABLED = 0x08000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000,
                   WS_VSCROLL = 0x00200000, WS_SYSMENU = 0x00080000, DS_MODALFRAME = 0x80,
                   DS_SETFONT = 0x40, DS_CENTER = 0x800, ES_MULTILINE = 0x4, ES_AUTOHSCROLL = 0x80,
                   ES_READONLY = 0x800, TBS_NOTICKS = 0x10, TBS_ENABLESELRANGE = 0x20,
                   TBS_NOTHUMB = 0x80;

// Flattens the callbacks into one list of prefixed strings, so a test compares both the content
// and the order across the different kinds of event. The list has no lock: read it only after a
// thread that causes events has been joined.
struct Recorder : sim::ScreenObserver {
    std::vector<std::u16string> events;
    void captionChanged(const std::u16string& c) override { events.push_back(u"caption:" + c); }
    void logLine(const std::u16string& l) override { events.push_back(u"log:" + l); }
    void statusChanged(const std::u16string& t) override { events.push_back(u"status:" + t); }
    // The caption comes first, then a bar, then the text, as in "box:Error|Failed to bind socket".
    void messageBox(const std::u16string& c, const std::u16string& t) override {
        events.push_back(u"box:" + c + u"|" + t);
    }
};

// Gives each test a fresh handheld with the resources switched on and a recorder attached as its
// observer. The platform calls take no machine argument, so the tests use them directly and reach
// for machine_ only to play the front-end or to look inside.
class WindowSystemTest : public ::testing::Test {
  protected:
    WindowSystemTest() : machine_(simtest::fastOptions({.resources = true})) {
        machine_.windows().setObserver(&recorder_);
    }
    // Detaches the recorder before the members are destroyed, so nothing is reported to it during
    // the handheld's teardown.
    ~WindowSystemTest() override { machine_.windows().setObserver(nullptr); }

    // A missing resource gives null, which the dialog calls then receive as their template.
    static HGLOBAL dialogResource(int id) {
        HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
        return r ? LoadResource(nullptr, r) : nullptr;
    }

    // Uses EXPECT rather than ASSERT because a function that returns a value cannot hold a fatal
    // assertion. After a failure the caller gets whatever t holds, so tests must check the item
    // count before indexing the items.
    static sim::DialogTemplate dialogTemplate(int id) {
        HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
        sim::DialogTemplate t;
        EXPECT_TRUE(r);
        if (r) {
            EXPECT_TRUE(
                sim::parseDialogTemplate(static_cast<const uint8_t*>(LoadResource(nullptr, r)),
                                         SizeofResource(nullptr, r), t));
        }
        return t;
    }

    // Runs body inside the main dialog's initialisation, then ends the dialog.
    static std::function<void(HWND)>* body;
    // A dialog procedure is a plain function pointer, so the test's callable reaches it through
    // the static body. A failed ASSERT inside the callable returns only from the callable, and the
    // dialog is still ended here.
    static INT_PTR runBodyProc(HWND dialog, UINT message, WPARAM, LPARAM) {
        if (message != WM_INITDIALOG) return FALSE;
        (*body)(dialog);
        EndDialog(dialog, 0);
        return TRUE;
    }
    // The call is modal, so f and the locals it captures by reference outlive the dialog. The
    // expected 0 is the result runBodyProc passes to EndDialog. Since there is one body pointer,
    // these calls must not be nested.
    void withMainDialog(std::function<void(HWND)> f) {
        body = &f;
        EXPECT_EQ(DialogBoxIndirectParamW(nullptr, dialogResource(20), nullptr, runBodyProc, 0), 0);
        body = nullptr;
    }

    // Declared before machine_ and so destroyed after it; the handheld never outlives its
    // observer.
    Recorder recorder_;
    sim::Handheld machine_;
};

std::function<void(HWND)>* WindowSystemTest::body = nullptr;

// Adds one unit for the terminating zero. The buffer starts out zeroed, so a window that is gone,
// whose length is 0, gives an empty string even if nothing is written.
std::u16string textOf(HWND w) {
    std::vector<char16_t> buffer(size_t(GetWindowTextLengthW(w)) + 1);
    GetWindowTextW(w, buffer.data(), int(buffer.size()));
    return buffer.data();
}

// SendMessageW returns only after the text was handled, so a temporary pointer is enough. An empty
// text deletes the selection; with nothing selected, the text goes in at the caret.
LRESULT replaceSel(HWND w, const char16_t* text) {
    return SendMessageW(w, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
}

// --- Resources ------------------------------------------------------------------

TEST_F(WindowSystemTest, MainDialogTemplateHasTheControlsInOrder) {
    sim::DialogTemplate t = dialogTemplate(20);
    // Compared whole, so an extra style bit such as WS_VISIBLE fails as well as a missing one.
    EXPECT_EQ(t.style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SETFONT);
    EXPECT_EQ(t.cx, 160);
    EXPECT_EQ(t.cy, 170);
    EXPECT_EQ(t.fontSize, 8);
    EXPECT_EQ(t.fontName, u"Helv");
    EXPECT_EQ(t.caption, u"");

    struct Expected {
        int id;
        std::u16string cls;
        int x, y, cx, cy;
        std::u16string text;
        uint32_t styleBits; // must be set
    };
    // The order is part of the check, and the style checks after the loop rely on it: items 4, 5
    // and 6 are the controls 23, 24 and 25.
    const Expected expected[] = {
        {22, u"Button", 125, 25, 30, 14, u"Run", WS_CHILD | WS_VISIBLE},
        {106, u"Static", 5, 5, 150, 20,
         u"Launch a script file. Default path is the same where the executable lives.",
         WS_CHILD | WS_VISIBLE},
        {103, u"Static", 5, 45, 150, 30,
         u"Start waiting for connection on port 9999. When you connect, you'll get a remote "
         u"hardware examination tool.",
         WS_CHILD | WS_VISIBLE},
        {21, u"Button", 55, 75, 100, 14, u"Listen for network connection", WS_CHILD | WS_VISIBLE},
        {23, u"Edit", 5, 25, 115, 14, u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | WS_BORDER},
        {24, u"Edit", 5, 150, 150, 12, u"", WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_BORDER},
        {25, u"Edit", 5, 95, 150, 50, u"",
         WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_BORDER},
    };
    // Must be fatal: the loop runs to the parsed count and would otherwise index past the end of
    // expected.
    ASSERT_EQ(t.items.size(), std::size(expected));
    for (size_t i = 0; i < t.items.size(); i++) {
        const sim::DialogItemTemplate& item = t.items[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.id);
        EXPECT_EQ(item.id, e.id);
        EXPECT_EQ(item.className, e.cls);
        EXPECT_EQ(item.x, e.x);
        EXPECT_EQ(item.y, e.y);
        EXPECT_EQ(item.cx, e.cx);
        EXPECT_EQ(item.cy, e.cy);
        EXPECT_EQ(item.text, e.text);
        // Checks only that the listed bits are present; further bits in the item's style pass.
        EXPECT_EQ(item.style & e.styleBits, e.styleBits);
    }
    // The one-line fields are not multi-line; only the status line is disabled.
    EXPECT_EQ(t.items[4].style & (ES_MULTILINE | WS_DISABLED), 0u);
    EXPECT_EQ(t.items[5].style & ES_MULTILINE, 0u);
    EXPECT_EQ(t.items[6].style & WS_DISABLED, 0u);
}

TEST_F(WindowSystemTest, ProgressBoxTemplate) {
    sim::DialogTemplate t = dialogTemplate(10);
    EXPECT_EQ(t.style & (WS_POPUP | DS_MODALFRAME | DS_CENTER),
              WS_POPUP | DS_MODALFRAME | DS_CENTER);
    EXPECT_EQ(t.style & WS_CAPTION, 0u);
    EXPECT_EQ(t.cx, 129);
    EXPECT_EQ(t.cy, 60);
    EXPECT_EQ(t.fontSize, 8);
    EXPECT_EQ(t.fontName, u"Helv");
    ASSERT_EQ(t.items.size(), 2u);
    EXPECT_EQ(t.items[0].id, 202);
    EXPECT_EQ(t.items[0].className, u"Static");
    EXPECT_EQ(t.items[0].text, u"Please wait patiently until operation finishes ...");
    EXPECT_EQ(t.items[0].x, 5);
    EXPECT_EQ(t.items[0].y, 5);
    EXPECT_EQ(t.items[0].cx, 120);
    EXPECT_EQ(t.items[0].cy, 20);
    EXPECT_EQ(t.items[1].id, 11);
    std::u16string cls;
    // Window class names do not depend on case, so the ASCII capitals are folded before comparing:
    // 'A' is 65 and becomes 97, 'a'.
    for (char16_t c : t.items[1].className)
        cls.push_back(c >= u'A' && c <= u'Z' ? c + 32 : c);
    EXPECT_EQ(cls, u"msctls_trackbar32");
    EXPECT_EQ(t.items[1].style & (TBS_NOTHUMB | TBS_NOTICKS | TBS_ENABLESELRANGE),
              TBS_NOTHUMB | TBS_NOTICKS | TBS_ENABLESELRANGE);
    EXPECT_EQ(t.items[1].x, 5);
    EXPECT_EQ(t.items[1].y, 30);
    EXPECT_EQ(t.items[1].cx, 120);
    EXPECT_EQ(t.items[1].cy, 25);
}

TEST_F(WindowSystemTest, SourceTextResourceIsTheLowLevelSource) {
    // Opened as binary so that the line ends are compared byte for byte with the embedded copy.
    std::ifstream in(BRELK_SOURCE_DIR "/memory/lowlevel.S", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string source{std::istreambuf_iterator<char>(in), {}};
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(1001), RT_RCDATA);
    ASSERT_TRUE(r);
    // Fatal because the comparison below reads source.size() bytes from the resource and would run
    // past a shorter one.
    ASSERT_EQ(SizeofResource(nullptr, r), source.size());
    const char* data = static_cast<const char*>(LoadResource(nullptr, r));
    EXPECT_EQ(std::string(data, source.size()), source);
}

TEST_F(WindowSystemTest, FindResourceByOrdinalTypeAndName) {
    EXPECT_TRUE(FindResourceW(nullptr, MAKEINTRESOURCEW(20), RT_DIALOG));
    // "#20" is the text form of ordinal 20, and it works for types too: "#10" below stands for
    // RT_RCDATA.
    EXPECT_TRUE(FindResourceW(nullptr, u"#20", RT_DIALOG));
    EXPECT_TRUE(FindResourceW(nullptr, u"#1001", u"#10"));
    // Type and name must match together. 1001 exists only as raw data and 20 only as a dialog, so
    // the swapped pairs find nothing; 21 is a control inside dialog 20, not a resource.
    EXPECT_FALSE(FindResourceW(nullptr, MAKEINTRESOURCEW(1001), RT_DIALOG));
    EXPECT_FALSE(FindResourceW(nullptr, MAKEINTRESOURCEW(20), RT_RCDATA));
    EXPECT_FALSE(FindResourceW(nullptr, MAKEINTRESOURCEW(21), RT_DIALOG));
    EXPECT_FALSE(FindResourceW(nullptr, u"MAIN", RT_DIALOG));
    // A failed lookup can be passed straight on: it gives no data and a size of 0.
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

TEST_F(WindowSystemTest, ResourceDeviceAddressHoldsACopyInTheProgramSlot) {
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(1001), RT_RCDATA);
    ASSERT_TRUE(r);
    const auto* data = static_cast<const uint8_t*>(LoadResource(nullptr, r));
    const DWORD size = SizeofResource(nullptr, r);
    // Turns the host pointer that LoadResource returned into an address simulated code can use; 0
    // means there is none.
    const DWORD address = ResourceDeviceAddress(data);
    ASSERT_NE(address, 0u);
    EXPECT_EQ(ResourceDeviceAddress(data), address); // copied once
    for (DWORD i = 0; i < size; i++) {
        // Translated byte by byte because neighbouring virtual pages need not be neighbours in
        // physical memory, while the bus takes physical addresses.
        auto pa = machine_.mmu().translate(address + i);
        ASSERT_TRUE(pa) << i;
        ASSERT_EQ(machine_.bus().read8(*pa), data[i]) << i;
    }
    EXPECT_EQ(ResourceDeviceAddress(nullptr), 0u);
    // A host address that belongs to no resource gets 0, just as null does.
    const uint8_t other = 0;
    EXPECT_EQ(ResourceDeviceAddress(&other), 0u);
}

TEST(DialogTemplateParser, EveryTruncationIsRefused) {
    sim::Handheld machine(simtest::fastOptions({.resources = true}));
    for (int id : {10, 20}) {
        HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_DIALOG);
        ASSERT_TRUE(r);
        const auto* data = static_cast<const uint8_t*>(LoadResource(nullptr, r));
        const size_t size = SizeofResource(nullptr, r);
        // The last item ends with a zero count of extra bytes; everything
        // shorter than that is incomplete.
        sim::DialogTemplate t;
        ASSERT_TRUE(sim::parseDialogTemplate(data, size, t));
        size_t complete = size;
        // Walks down to the shortest length that is still accepted. If 100, 99 and 98 bytes parse
        // but 97 do not, complete stops at 98.
        while (complete > 0 && sim::parseDialogTemplate(data, complete - 1, t))
            complete--;
        // At most four bytes at the end may be dispensable; a parser that accepts a shorter
        // template has skipped part of an item.
        EXPECT_GE(complete + 4, size) << id;
        // The walk above stops at the first refusal, so this also catches a much shorter length
        // that would be accepted again.
        for (size_t n = 0; n < complete; n++)
            EXPECT_FALSE(sim::parseDialogTemplate(data, n, t)) << id << " " << n;
    }
}

// An extended template, as a DIALOGEX statement compiles: the same dialog
// seen through the other layout.
TEST(DialogTemplateParser, ExtendedTemplate) {
    std::vector<uint8_t> t;
    // Resource data is little-endian: 0xABCD is stored as CD AB.
    auto u16 = [&](uint16_t v) {
        t.push_back(uint8_t(v));
        t.push_back(uint8_t(v >> 8));
    };
    // The low word goes first, which keeps the whole value little-endian.
    auto u32 = [&](uint32_t v) {
        u16(uint16_t(v));
        u16(uint16_t(v >> 16));
    };
    // Strings are UTF-16 with a terminating zero word, so a lone u16(0) stands for an empty
    // string.
    auto str = [&](const std::u16string& s) {
        for (char16_t c : s)
            u16(c);
        u16(0);
    };
    // Items start on a four-byte boundary counted from the start of the template, which is why the
    // vector's size can serve as the offset. An aligned size gets no padding.
    auto align = [&] {
        while (t.size() % 4)
            t.push_back(0);
    };
    // The version 1 followed by 0xFFFF marks the extended layout; a classic template begins with
    // its style instead.
    u16(1);
    u16(0xFFFF);
    u32(0); // help id
    u32(0); // extended style
    u32(WS_POPUP | WS_CAPTION | DS_SETFONT);
    // Must match the number of items appended below, since the parser has no other sign of where
    // the list ends.
    u16(2); // items
    // Position and size follow as x, y, width and height, in dialog units.
    u16(0);
    u16(0);
    u16(160);
    u16(170);
    u16(0); // no menu
    u16(0); // default class
    str(u"Title");
    // The font fields from here to the face name are present only because the style holds
    // DS_SETFONT. Dropping that bit means dropping these fields too.
    u16(8);
    u16(400);       // weight
    t.push_back(0); // italic
    t.push_back(1); // character set
    str(u"Helv");
    // The header is 58 bytes long at this point and is padded to 60.
    align();
    // An extended item begins with help id, extended style and style, in that order; the classic
    // layout has no help id and puts the style first.
    u32(0);
    u32(0);
    u32(WS_CHILD | WS_VISIBLE);
    for (uint16_t v : {125, 25, 30, 14})
        u16(v);
    u32(22);
    // 0xFFFF announces a number instead of a string, and 0x80 is the predefined number of the
    // Button class.
    u16(0xFFFF);
    u16(0x80);
    str(u"Run");
    // No creation data; the count is present even when it is zero.
    u16(0);
    align();
    u32(0);
    u32(0);
    u32(WS_CHILD | TBS_NOTHUMB);
    for (uint16_t v : {5, 30, 120, 25})
        u16(v);
    u32(11);
    str(u"msctls_trackbar32");
    // A title given as a number has no characters, so the item's text is expected to be empty
    // below.
    u16(0xFFFF); // an ordinal title
    u16(7);
    // The count is in bytes and does not include itself, so a single word follows.
    u16(2); // two bytes of creation data
    u16(0xABCD);

    sim::DialogTemplate d;
    ASSERT_TRUE(sim::parseDialogTemplate(t.data(), t.size(), d));
    EXPECT_EQ(d.style, WS_POPUP | WS_CAPTION | DS_SETFONT);
    EXPECT_EQ(d.caption, u"Title");
    EXPECT_EQ(d.fontName, u"Helv");
    ASSERT_EQ(d.items.size(), 2u);
    EXPECT_EQ(d.items[0].id, 22);
    EXPECT_EQ(d.items[0].className, u"Button");
    EXPECT_EQ(d.items[0].text, u"Run");
    EXPECT_EQ(d.items[0].x, 125);
    EXPECT_EQ(d.items[1].id, 11);
    EXPECT_EQ(d.items[1].className, u"msctls_trackbar32");
    EXPECT_EQ(d.items[1].text, u"");
    EXPECT_EQ(d.items[1].cy, 25);
    // One byte less cuts into the creation data of the last item, so the bounds check must cover
    // data the parser does not report.
    EXPECT_FALSE(sim::parseDialogTemplate(t.data(), t.size() - 1, d));
}

TEST(ResourceFileParser, StopsAtATruncatedRecord) {
    const auto* data = brelk_res_file.data;
    const size_t size = brelk_res_file.size;
    // Three records: the dialogs 10 and 20 and the source text 1001.
    EXPECT_EQ(sim::parseResourceFile(data, size).size(), 3u);
    // Steps of 7 share no factor with the four-byte alignment, so the cuts fall at changing
    // offsets within the records. A cut file may give fewer records but never more than the whole
    // one.
    for (size_t n = 0; n < size; n += 7)
        EXPECT_LE(sim::parseResourceFile(data, n).size(), 3u);
    EXPECT_TRUE(sim::parseResourceFile(nullptr, 0).empty());
}

// --- The modal loop ----------------------------------------------------------------

struct LoopLog {
    std::vector<std::string> lines;
};
// Lets the plain-function procedure reach the test's local log. It is used unchecked, so a test
// must set it before opening the dialog and clears it afterwards.
LoopLog* loopLog = nullptr;

// Logs the path field's content with each command, which makes the order of text changes and
// button presses visible in the log.
INT_PTR recordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        loopLog->lines.push_back("init " + std::to_string(lParam));
        // Set during initialisation, so a queued text change that ran too early would be
        // overwritten here and show up as default.txt.
        SetWindowTextW(GetDlgItem(dialog, 23), u"default.txt");
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        std::string field;
        // Narrows each unit to one byte, which is enough for the ASCII names these tests use.
        for (char16_t c : textOf(GetDlgItem(dialog, 23)))
            field.push_back(char(c));
        // lParam carries the control's handle. It is 0 when the command comes from no existing
        // control, as with id 77 or the close action.
        loopLog->lines.push_back("command " + std::to_string(id) + " field=" + field +
                                 (lParam ? " from control" : ""));
        // The 42 becomes the return value of DialogBoxIndirectParamW.
        if (id == IDCANCEL) EndDialog(dialog, 42);
        return TRUE;
    }
    default: return FALSE;
    }
}

TEST_F(WindowSystemTest, ModalLoopTakesQueuedActionsAfterInitialisation) {
    LoopLog log;
    loopLog = &log;
    sim::WindowSystem& screen = machine_.windows();
    // Queued before the dialog exists, as the front-end does at start-up.
    screen.pressButton(22);
    // Stands between two presses of the same button: the first must still see default.txt and the
    // second other.txt, so the queue keeps its order across kinds of action.
    screen.setControlText(23, u"other.txt");
    screen.pressButton(22);
    screen.pressButton(77); // no such control: still delivered
    // Arrives as command 2, IDCANCEL, without a control. It has to come last, because the
    // procedure ends the dialog on it.
    screen.closeDialog();
    EXPECT_FALSE(screen.mainDialogOpen());
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, dialogResource(20), nullptr, recordingProc, 5), 42);
    loopLog = nullptr;
    const std::vector<std::string> expected = {
        "init 5",
        "command 22 field=default.txt from control",
        "command 22 field=other.txt from control",
        "command 77 field=other.txt",
        "command 2 field=other.txt",
    };
    EXPECT_EQ(log.lines, expected);
    EXPECT_FALSE(screen.mainDialogOpen());
}

TEST_F(WindowSystemTest, ModalLoopWaitsForActionsFromAnotherThread) {
    LoopLog log;
    loopLog = &log;
    sim::WindowSystem& screen = machine_.windows();
    // Acts only once the dialog is open, so the modal loop has to pick up actions that arrive
    // while it runs. Without closeDialog the call below would not return.
    std::thread frontEnd([&] {
        while (!screen.mainDialogOpen())
            std::this_thread::yield();
        screen.pressButton(21);
        screen.closeDialog();
    });
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, dialogResource(20), nullptr, recordingProc, 0), 42);
    // A thread must be joined before its object goes out of scope, or the program terminates.
    frontEnd.join();
    loopLog = nullptr;
    const std::vector<std::string> expected = {
        "init 0", "command 21 field=default.txt from control", "command 2 field=default.txt"};
    EXPECT_EQ(log.lines, expected);
}

// A control is handled on the calling thread even while the dialog's own
// thread is busy inside its procedure.
std::mutex busyMutex;
// Signals a change of otherThreadDone, which busyMutex guards.
std::condition_variable busyChanged;
bool otherThreadDone = false;
// Blocks the dialog's thread until a second thread has set a control's text. If that call needed
// the dialog's thread, both would wait forever, so a regression shows as a hang and not as a
// failed check.
INT_PTR busyProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND && LOWORD(wParam) == 22) {
        std::thread console([dialog] {
            SetWindowTextW(GetDlgItem(dialog, 24), u"Waiting for connection ...");
            std::lock_guard lock(busyMutex);
            otherThreadDone = true;
            busyChanged.notify_all();
        });
        {
            std::unique_lock lock(busyMutex);
            // The predicate covers the case where the other thread finishes and notifies before
            // this wait begins.
            busyChanged.wait(lock, [] { return otherThreadDone; });
        }
        console.join();
        EndDialog(dialog, 7);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

TEST_F(WindowSystemTest, ControlsAnswerOtherThreadsWhileTheDialogIsBusy) {
    // The flag is global and stays true after a run; without the reset a repeated test would no
    // longer wait.
    otherThreadDone = false;
    // Queued before the dialog opens, so busyProc gets the command as soon as the loop starts.
    machine_.windows().pressButton(22);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, dialogResource(20), nullptr, busyProc, 0), 7);
    EXPECT_EQ(recorder_.events, std::vector<std::u16string>{u"status:Waiting for connection ..."});
}

INT_PTR endAtOnceProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) EndDialog(dialog, 3);
    return TRUE;
}

TEST_F(WindowSystemTest, DialogEndedDuringInitialisationReturnsAtOnce) {
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, dialogResource(20), nullptr, endAtOnceProc, 0), 3);
    // A missing template and a missing procedure each give -1, distinct from the 3 that the
    // procedure passes to EndDialog.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, nullptr, nullptr, endAtOnceProc, 0), -1);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, dialogResource(20), nullptr, nullptr, 0), -1);
}

// --- Controls and the observer ----------------------------------------------------------

TEST_F(WindowSystemTest, CaptionStatusAndControlsOfTheMainDialog) {
    // Keeps the handle past the dialog's end for the checks on a stale window.
    HWND seen = nullptr;
    withMainDialog([&](HWND dialog) {
        seen = dialog;
        EXPECT_EQ(machine_.windows().dialogItems(dialog).size(), 7u);
        EXPECT_EQ(GetDlgItem(dialog, 99), nullptr);
        EXPECT_EQ(textOf(GetDlgItem(dialog, 22)), u"Run");
        EXPECT_EQ(textOf(GetDlgItem(dialog, 21)), u"Listen for network connection");
        SetWindowTextW(dialog, u"Brelk Version test");
        EXPECT_EQ(textOf(dialog), u"Brelk Version test");
        SetWindowTextW(GetDlgItem(dialog, 24), u"Connect from 127.0.0.1:4000");
        SetWindowTextW(GetDlgItem(dialog, 24), u"");
        SetWindowTextW(GetDlgItem(dialog, 23), u"default.txt"); // not observed
        // Room for four characters and the terminating zero: "default.txt" is cut to "defa" and
        // the returned count leaves out the zero.
        char16_t small[5];
        EXPECT_EQ(GetWindowTextW(GetDlgItem(dialog, 23), small, 5), 4);
        EXPECT_EQ(std::u16string(small), u"defa");
        // The template does not carry WS_VISIBLE, so the dialog stays hidden until ShowWindow.
        EXPECT_FALSE(machine_.windows().windowVisible(dialog));
        ShowWindow(dialog, SW_SHOWMAXIMIZED);
        EXPECT_TRUE(machine_.windows().windowVisible(dialog));
    });
    // The dialog is gone with its controls.
    EXPECT_EQ(GetDlgItem(seen, 24), nullptr);
    // The refused text must not reach the observer either: "late" is absent from the expected
    // events.
    EXPECT_FALSE(SetWindowTextW(seen, u"late"));
    EXPECT_EQ(GetWindowTextLengthW(seen), 0);
    // Clearing the status line counts as a change and is reported with empty text.
    const std::vector<std::u16string> expected = {
        u"caption:Brelk Version test", u"status:Connect from 127.0.0.1:4000", u"status:"};
    EXPECT_EQ(recorder_.events, expected);
}

TEST_F(WindowSystemTest, EditLimitText) {
    withMainDialog([](HWND dialog) {
        HWND log = GetDlgItem(dialog, 25);
        EXPECT_EQ(SendMessageW(log, EM_GETLIMITTEXT, 0, 0), 30000);
        SendMessageW(log, EM_SETLIMITTEXT, 10, 0);
        EXPECT_EQ(SendMessageW(log, EM_GETLIMITTEXT, 0, 0), 10);
        // Inserted text is cut at the limit.
        replaceSel(log, u"0123456789abc");
        EXPECT_EQ(textOf(log), u"0123456789");
        // A limit of 0 asks for the largest possible one; it does not block input.
        SendMessageW(log, EM_SETLIMITTEXT, 0, 0);
        EXPECT_EQ(SendMessageW(log, EM_GETLIMITTEXT, 0, 0), 0x7FFFFFFE);
    });
}

TEST_F(WindowSystemTest, EditLineLength) {
    withMainDialog([](HWND dialog) {
        HWND log = GetDlgItem(dialog, 25);
        // Lines: "abc" 0-2, "de" 5-6, "" 9, "xyz" 11-13.
        SetWindowTextW(log, u"abc\r\nde\r\n\r\nxyz");
        // The index is a character position, not a line number. 3 and 4 are the CR and LF after
        // "abc" and count to that line, 14 is the end of the text, and 500 falls back to the last
        // line.
        const struct {
            WPARAM index;
            LRESULT length;
        } cases[] = {{0, 3}, {2, 3}, {3, 3},  {4, 3},  {5, 2},
                     {7, 2}, {9, 0}, {11, 3}, {14, 3}, {500, 3}};
        for (const auto& c : cases)
            EXPECT_EQ(SendMessageW(log, EM_LINELENGTH, c.index, 0), c.length) << c.index;
        // -1: the unselected characters of the selection's lines.
        const struct {
            WPARAM start;
            LPARAM end;
            LRESULT unselected;
        } selections[] = {{1, 6, 2}, {12, 13, 2}, {0, 0, 3}, {9, 9, 0}};
        for (const auto& c : selections) {
            SendMessageW(log, EM_SETSEL, c.start, c.end);
            EXPECT_EQ(SendMessageW(log, EM_LINELENGTH, WPARAM(-1), 0), c.unselected)
                << c.start << "," << c.end;
        }
        // A one-line field has one line: its whole text.
        HWND field = GetDlgItem(dialog, 23);
        SetWindowTextW(field, u"a\r\nbc");
        // CR and LF count as ordinary characters here: "a", CR, LF, "b" and "c" make 5.
        EXPECT_EQ(SendMessageW(field, EM_LINELENGTH, 4, 0), 5);
    });
}

TEST_F(WindowSystemTest, EditSelection) {
    withMainDialog([](HWND dialog) {
        HWND log = GetDlgItem(dialog, 25);
        SetWindowTextW(log, u"hello world");
        DWORD start = 99, end = 99;
        // An end past the text is clamped to its length of 11, a reversed pair such as 8 and 2 is
        // put in order, and an end of -1 selects up to the end.
        const struct {
            WPARAM s;
            LPARAM e;
            DWORD start, end;
        } cases[] = {
            {0, 5, 0, 5},   {6, 100, 6, 11},         {8, 2, 2, 8},
            {0, -1, 0, 11}, {WPARAM(-1), 0, 11, 11}, // deselects, the caret stays at the end
        };
        for (const auto& c : cases) {
            SendMessageW(log, EM_SETSEL, c.s, c.e);
            LRESULT packed = SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                                          reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(start, c.start) << c.s << "," << c.e;
            EXPECT_EQ(end, c.end) << c.s << "," << c.e;
            // The return value packs both ends, the start in the low 16 bits and the end in the
            // high ones: 0 and 5 give 0x50000.
            EXPECT_EQ(packed, LRESULT(c.start | c.end << 16));
        }
        SendMessageW(log, EM_SETSEL, 0, 5);
        replaceSel(log, u"goodbye");
        EXPECT_EQ(textOf(log), u"goodbye world");
        // Either output pointer may be left out; here only the start is asked for.
        SendMessageW(log, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
        EXPECT_EQ(start, 7u); // the caret behind the inserted text
    });
}

TEST_F(WindowSystemTest, LogBoxDropsTheFirstLineThenAppends) {
    withMainDialog([](HWND dialog) {
        HWND log = GetDlgItem(dialog, 25);
        for (const char16_t* line : {u"first\r\n", u"second\r\nthird\r\n"}) {
            LRESULT length = GetWindowTextLengthW(log);
            // An empty selection at the end moves the caret there, so the replacement appends
            // instead of overwriting.
            SendMessageW(log, EM_SETSEL, length, length);
            replaceSel(log, line);
        }
        // The sequence of the log: length of line 0 plus its CR LF, select, delete.
        LRESULT first = SendMessageW(log, EM_LINELENGTH, 0, 0);
        EXPECT_EQ(first, 5);
        // 5 characters plus CR LF make 7, so the selection covers the first line with its line end
        // and leaves no blank line behind.
        SendMessageW(log, EM_SETSEL, 0, first + 2);
        replaceSel(log, u"");
        LRESULT length = GetWindowTextLengthW(log);
        SendMessageW(log, EM_SETSEL, length, length);
        replaceSel(log, u"fourth\r\n");
        EXPECT_EQ(textOf(log), u"second\r\nthird\r\nfourth\r\n");
    });
    // The observer sees lines as they are inserted. Deleting "first" neither withdraws its event
    // nor adds one.
    const std::vector<std::u16string> expected = {u"log:first", u"log:second", u"log:third",
                                                  u"log:fourth"};
    EXPECT_EQ(recorder_.events, expected);
}

TEST_F(WindowSystemTest, LogLinesSplitAtCrLf) {
    withMainDialog([](HWND dialog) {
        HWND log = GetDlgItem(dialog, 25);
        // Lines are split within each insertion: the unfinished "b" is reported at once and is not
        // joined with the "c" that follows it in the box. A CR LF at the end of an insertion adds
        // no empty line.
        replaceSel(log, u"a\r\n\r\nb");
        replaceSel(log, u"c\nd\r\n"); // a lone LF is no line end
        // Only the main dialog's log box is observed.
        replaceSel(GetDlgItem(dialog, 23), u"not a log line\r\n");
    });
    const std::vector<std::u16string> expected = {u"log:a", u"log:", u"log:b", u"log:c\nd"};
    EXPECT_EQ(recorder_.events, expected);
}

// --- The progress box's trackbar -----------------------------------------------------------

INT_PTR modelessProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    // A modeless box is ended with DestroyWindow; EndDialog belongs to the modal loop, which this
    // box does not have.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        DestroyWindow(dialog);
        return TRUE;
    }
    return message == WM_INITDIALOG;
}

TEST_F(WindowSystemTest, ProgressTrackbar) {
    HWND second = nullptr;
    withMainDialog([&](HWND dialog) {
        // Returns as soon as the box is created, so the test can go on talking to it from inside
        // the main dialog's initialisation. The main dialog becomes its owner.
        HWND box = CreateDialogIndirectParamW(nullptr, dialogResource(10), dialog, modelessProc, 0);
        ASSERT_TRUE(box);
        HWND bar = GetDlgItem(box, 11);
        ASSERT_TRUE(bar);
        EXPECT_EQ(textOf(GetDlgItem(box, 202)),
                  u"Please wait patiently until operation finishes ...");
        // wParam asks for a redraw and lParam carries the value.
        SendMessageW(bar, TBM_SETRANGEMAX, TRUE, 250);
        SendMessageW(bar, TBM_SETTICFREQ, 10, 0);
        EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 250);
        EXPECT_EQ(SendMessageW(bar, TBM_GETSELEND, 0, 0), 0);
        // Includes 250, the maximum itself, which must be kept and not clamped below it.
        for (LPARAM position : {1, 100, 250}) {
            SendMessageW(bar, TBM_SETSELEND, TRUE, position);
            EXPECT_EQ(SendMessageW(bar, TBM_GETSELEND, 0, 0), position);
        }
        // The box ends through its own procedure.
        SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(GetDlgItem(box, 11), nullptr);
        // A message to a destroyed control is answered with 0.
        EXPECT_EQ(SendMessageW(bar, TBM_GETRANGEMAX, 0, 0), 0);

        // A box still open when its owner ends goes with it.
        second = CreateDialogIndirectParamW(nullptr, dialogResource(10), dialog, modelessProc, 0);
        ASSERT_TRUE(GetDlgItem(second, 11));
    });
    EXPECT_EQ(GetDlgItem(second, 11), nullptr);
    EXPECT_EQ(recorder_.events, std::vector<std::u16string>{});
}

// --- Message boxes and the cursor --------------------------------------------------------------

TEST_F(WindowSystemTest, MessageBoxTellsTheObserverAndReturnsOk) {
    // Returns without waiting for anybody, so a program under test does not stall on a box. MB_OK
    // is 0, so leaving it out in the next call changes nothing.
    EXPECT_EQ(MessageBoxW(nullptr, u"Failed to bind socket", u"Error", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"two\nlines", u"Information", MB_ICONINFORMATION), IDOK);
    const std::vector<std::u16string> expected = {u"box:Error|Failed to bind socket",
                                                  u"box:Information|two\nlines"};
    EXPECT_EQ(recorder_.events, expected);
}

TEST_F(WindowSystemTest, Cursor) {
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    ASSERT_TRUE(wait);
    // Loading the same cursor again gives the same handle, which is what allows handles to be
    // compared below.
    EXPECT_EQ(LoadCursorW(nullptr, IDC_WAIT), wait);
    EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(12345)), nullptr);
    HCURSOR initial = GetCursor();
    ASSERT_TRUE(initial);
    EXPECT_NE(initial, wait);
    // SetCursor returns the cursor it replaces, so a caller can put the old one back afterwards.
    EXPECT_EQ(SetCursor(wait), initial);
    EXPECT_EQ(GetCursor(), wait);
    EXPECT_EQ(SetCursor(initial), wait);
    // ShowCursor returns a display count, raised by TRUE and lowered by FALSE. It starts at 0
    // here, so calls must be paired to restore it.
    EXPECT_EQ(ShowCursor(TRUE), 1);
    EXPECT_EQ(ShowCursor(TRUE), 2);
    EXPECT_EQ(ShowCursor(FALSE), 1);
}

} // namespace
