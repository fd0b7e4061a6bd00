// The simulated window system: dialogs built from the program's resource
// templates (dialog_templates.h), their controls (edit controls with their
// text limit, edit_control.h; a trackbar, trackbar.h), message boxes, the
// cursor; the program's resources; and the observer through which the
// front-end shows the screen. The window model is in windows.cpp, dialogs
// and their message loop in dialogs.cpp, the resources in
// window_resources.cpp; window.h is one window.
//
// Thread model. One mutex guards every window. A call on a control (set or
// read its text, an edit or trackbar message) is handled at once on the
// calling thread under that mutex; it is not marshalled to the thread that
// owns the dialog. The program reaches the log box and the status line from
// a console thread while the dialog's own thread may be busy for minutes
// running a script, and on the handheld that thread would not serve its
// message queue meanwhile; handling the call on the caller's thread gives the
// same visible result without the wait. A dialog procedure is never called
// with the mutex held (it may run a whole script), and the observer is called
// with the mutex held so that what it shows keeps the order of the changes.
//
// Modal dialogs run their message loop on the calling thread: WM_INITDIALOG
// first, then the front-end's actions (button presses, field texts, close)
// in the order they were queued, until EndDialog. The actions go to the main
// dialog (the outermost modal dialog without owner); actions queued before
// it exists wait for it and are taken after its WM_INITDIALOG.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wince/window.h"
#include "sim/handheld.h"
#include "sim/os/dialog_templates.h"
#include "sim/os/edit_control.h"

namespace sim {

// What the front-end sees of the screen. Called with the window system's
// mutex held: an observer must not call back into the window system.
class ScreenObserver {
  public:
    virtual ~ScreenObserver() = default;
    virtual void captionChanged(const std::u16string& caption) {}
    virtual void logLine(const std::u16string& line) {} // a line added to the log box
    virtual void statusChanged(const std::u16string& text) {}
    virtual void messageBox(const std::u16string& caption, const std::u16string& text) {}
    // The handheld's own doing that a person would see or feel: an LED going
    // on, a device held at full power ("led", "power").
    virtual void deviceLine(const std::string& tag, const std::u16string& text) {}
};

class WindowSystem {
  public:
    static constexpr size_t kDefaultEditLimit = EditControl::kDefaultLimit;

    explicit WindowSystem(Handheld& machine);
    ~WindowSystem();

    void setObserver(ScreenObserver* observer);
    // Tells the observer what a device did (ScreenObserver::deviceLine).
    void deviceLine(const std::string& tag, const std::u16string& text);

    // Front-end: press a button of the main dialog (posts WM_COMMAND with the
    // id), set a control's text, close the dialog (posts IDCANCEL). Queued in
    // order and carried out by the main dialog's message loop.
    void pressButton(int id);
    void setControlText(int id, const std::u16string& text);
    void closeDialog();

    // Whether the main dialog's message loop is running (for tests and the
    // front-end).
    bool mainDialogOpen();
    // The main dialog's control with this id, or null.
    HWND mainDialogItem(int id);

    // --- Window services (platform/wince/window.h) -------------------------
    INT_PTR dialogBox(HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure, LPARAM initParam);
    HWND createDialog(HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure, LPARAM initParam);
    bool endDialog(HWND dialog, INT_PTR result);
    bool destroyWindow(HWND window);
    HWND dlgItem(HWND dialog, int id);
    bool setWindowText(HWND window, const char16_t* text);
    int getWindowText(HWND window, char16_t* buffer, int maxCount);
    int getWindowTextLength(HWND window);
    bool showWindow(HWND window, int command);
    LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    int messageBox(HWND owner, const char16_t* text, const char16_t* caption, UINT type);

    // What the front-end and tests may ask of a window.
    std::u16string windowClass(HWND window);
    uint32_t windowStyle(HWND window);
    bool windowVisible(HWND window);
    // Control handles of a dialog in the template's order.
    std::vector<HWND> dialogItems(HWND dialog);

    // --- Cursor -------------------------------------------------------------
    int showCursor(bool show);
    HCURSOR getCursor();
    HCURSOR setCursor(HCURSOR cursor);
    HCURSOR loadCursor(HINSTANCE instance, const char16_t* name);

    // --- Resources ----------------------------------------------------------
    HRSRC findResource(const char16_t* name, const char16_t* type);
    HGLOBAL loadResource(HRSRC resource);
    uint32_t sizeofResource(HRSRC resource);
    // The device address of a loaded resource: its data is copied once into
    // pages of the program's slot. 0 when that is impossible.
    uint32_t resourceDeviceAddress(HGLOBAL loaded);
    // The resources of a loaded executable, which lie in its image, instead
    // of the program's .res.
    void useResources(std::vector<ResourceEntry> resources);

  private:
    struct Window;
    struct Action {
        bool setText;
        int id;
        std::u16string text;
    };

    Window* find(HWND handle); // mutex held
    HWND build(const DialogTemplate& t, HWND owner, DLGPROC procedure, bool modal);
    void destroyLocked(HWND handle);
    void setTextLocked(Window& w, std::u16string text);
    LRESULT editMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam);
    bool isMainControl(const Window& w, int id) const;
    const ResourceEntry* resourceOf(HGLOBAL loaded) const;
    bool templateFrom(HGLOBAL dialogTemplate, DialogTemplate& out) const;

    Handheld& machine_;
    std::mutex mutex_;
    std::condition_variable changed_;
    ScreenObserver* observer_ = nullptr;
    std::map<uintptr_t, std::unique_ptr<Window>> windows_;
    uintptr_t nextHandle_ = 0x10000;
    HWND mainDialog_ = nullptr;
    std::deque<Action> actions_;

    int cursorCount_ = 0;
    HCURSOR cursor_;

    std::vector<ResourceEntry> resources_;
    std::mutex resourceMutex_;
    std::map<size_t, uint32_t> resourceAddresses_; // resource index -> device address
};

} // namespace sim
