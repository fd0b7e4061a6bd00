// The window model: windows by handle, their text, visibility and class,
// the messages every window answers and those it passes to its procedure or
// its control, message boxes and the cursor.
#include <algorithm>
#include <cstring>

#include "sim/os/window.h"
#include "sim/os/windows.h"

namespace sim {

namespace {

// Messages every window answers.
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// Button
constexpr UINT BM_CLICK = 0x00F5;

constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr int SW_HIDE = 0;

// System cursors by ordinal (the IDC_ values).
constexpr uint16_t kArrowCursor = 32512;
constexpr uint16_t kSystemCursors[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                                       32643, 32644, 32645, 32646, 32648, 32650, 32651};
// The handle is the ordinal plus 0x20000, so kArrowCursor (32512, 0x7F00) becomes 0x27F00. Nothing
// is allocated, and the same ordinal gives the same handle each time.
HCURSOR cursorHandle(uint16_t ordinal) {
    return reinterpret_cast<HCURSOR>(uintptr_t(0x20000) + ordinal);
}

} // namespace

WindowSystem::WindowSystem(Handheld& machine)
    : machine_(machine), cursor_(cursorHandle(kArrowCursor)) {
    // Without program resources in the options, resources_ starts empty.
    if (const EmbeddedFile* res = machine.options().programResources)
        resources_ = parseResourceFile(res->data, res->size);
}

// Defined here rather than in the header because windows_ owns Window objects by unique_ptr, and
// deleting them needs the complete type from window.h.
WindowSystem::~WindowSystem() = default;

// The observer is borrowed, not owned; null switches reporting off. Since observers are called
// under the same mutex, a call to the previous one has ended once this returns.
void WindowSystem::setObserver(ScreenObserver* observer) {
    std::lock_guard lock(mutex_);
    observer_ = observer;
}

void WindowSystem::deviceLine(const std::string& tag, const std::u16string& text) {
    std::lock_guard lock(mutex_);
    if (observer_) observer_->deviceLine(tag, text);
}

// --- Windows ---------------------------------------------------------------------

WindowSystem::Window* WindowSystem::find(HWND handle) {
    // The handle serves only as a map key and is not dereferenced, so a stale or null one simply
    // finds nothing. The returned pointer holds only while the mutex does, since another thread
    // may destroy the window after that.
    auto it = windows_.find(reinterpret_cast<uintptr_t>(handle));
    return it == windows_.end() ? nullptr : it->second.get();
}

// The parent is compared as well as the id, because controls of other dialogs may carry the same
// id. Before a main dialog exists this is false.
bool WindowSystem::isMainControl(const Window& w, int id) const {
    return mainDialog_ && w.parent == mainDialog_ && w.id == id;
}

bool WindowSystem::destroyWindow(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    if (!w) return false;
    if (w->parent) {
        // A control leaves its dialog.
        if (Window* p = find(w->parent)) std::erase(p->children, window);
        // This frees the Window, so w must not be used afterwards. The handle has to be gone from
        // the parent's children too, or dialogItems would still hand it out.
        windows_.erase(reinterpret_cast<uintptr_t>(window));
        return true;
    }
    destroyLocked(window);
    return true;
}

// Children are searched in order, so with duplicate ids the first one wins.
HWND WindowSystem::dlgItem(HWND dialog, int id) {
    std::lock_guard lock(mutex_);
    Window* d = find(dialog);
    if (!d) return nullptr;
    for (HWND c : d->children)
        if (Window* w = find(c); w && w->id == id) return c;
    return nullptr;
}

// Needs the mutex held. The new text is stored before the edit control and the observer are told,
// so both work from the final state. Setting an identical text is reported again.
void WindowSystem::setTextLocked(Window& w, std::u16string text) {
    w.text = std::move(text);
    if (w.edit) w.edit->textReplaced();
    if (!observer_) return;
    if (mainDialog_ && w.handle == mainDialog_)
        observer_->captionChanged(w.text);
    else if (isMainControl(w, windows::kStatusLineId))
        observer_->statusChanged(w.text);
}

bool WindowSystem::setWindowText(HWND window, const char16_t* text) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    if (!w) return false;
    setTextLocked(*w, text ? std::u16string(text) : std::u16string());
    return true;
}

// maxCount includes the terminator: "Hello" with maxCount 4 stores "Hel" and a zero, and returns
// 3. For an unknown window the buffer still becomes an empty string.
int WindowSystem::getWindowText(HWND window, char16_t* buffer, int maxCount) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    if (!buffer || maxCount <= 0) return 0;
    if (!w) {
        buffer[0] = 0;
        return 0;
    }
    size_t n = std::min(w->text.size(), size_t(maxCount - 1));
    std::copy_n(w->text.data(), n, buffer);
    buffer[n] = 0;
    return int(n);
}

// The terminator is not counted, so a buffer for the whole text needs one element more.
int WindowSystem::getWindowTextLength(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    return w ? int(w->text.size()) : 0;
}

// The result is the previous visibility, not success: false can mean an unknown handle or a window
// that was hidden. Any command but SW_HIDE shows the window.
bool WindowSystem::showWindow(HWND window, int command) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    if (!w) return false;
    bool was = w->visible;
    w->visible = command != SW_HIDE;
    return was;
}

std::u16string WindowSystem::windowClass(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    return w ? w->className : std::u16string();
}

uint32_t WindowSystem::windowStyle(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    return w ? w->style : 0;
}

bool WindowSystem::windowVisible(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    return w && w->visible;
}

// Returns a copy, so the caller can walk it without the lock, though handles in it may go stale
// meanwhile.
std::vector<HWND> WindowSystem::dialogItems(HWND dialog) {
    std::lock_guard lock(mutex_);
    Window* w = find(dialog);
    return w ? w->children : std::vector<HWND>{};
}

// Text messages are answered before the kind of window is looked at, so a dialog's procedure does
// not see them. The lock is a unique_lock because some branches must release it early.
LRESULT WindowSystem::sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::unique_lock lock(mutex_);
    Window* w = find(window);
    if (!w) return 0;
    switch (message) {
    case WM_SETTEXT:
        setTextLocked(*w, lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam))
                                 : std::u16string());
        return TRUE;
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_GETTEXT: {
        // getWindowText takes the mutex itself, and std::mutex is not recursive. It also looks the
        // window up again, which covers a window destroyed in between.
        lock.unlock();
        return getWindowText(window, reinterpret_cast<char16_t*>(lParam), int(wParam));
    }
    default: break;
    }
    if (w->dialog) {
        // Delivered to the dialog's procedure on the calling thread, outside
        // the lock: the procedure may run for a long time.
        DLGPROC procedure = w->procedure;
        // The procedure is copied beforehand because w may be freed by another thread once the
        // lock is released.
        lock.unlock();
        return procedure ? procedure(window, message, wParam, lParam) : 0;
    }
    if (w->edit) return editMessage(*w, message, wParam, lParam);
    if (w->trackbar) return w->trackbar->message(message, wParam, lParam);
    // A click becomes WM_COMMAND to the parent, with the id in the low word and the button's
    // handle in lParam. The cast to uint16_t keeps the high word zero even for a negative id: -1
    // is sent as 0xFFFF.
    if (message == BM_CLICK && windows::sameName(w->className, u"Button")) {
        HWND parent = w->parent;
        int id = w->id;
        // The nested sendMessage locks the mutex again, so holding it here would deadlock. Parent
        // and id were copied out for the same reason as the procedure above.
        lock.unlock();
        return sendMessage(parent, WM_COMMAND, WPARAM(uint16_t(id)),
                           reinterpret_cast<LPARAM>(window));
    }
    return 0;
}

// Runs under the mutex taken by sendMessage. The control edits w.text in place and hands back the
// inserted text through insert.
LRESULT WindowSystem::editMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
    std::u16string insert;
    const LRESULT result =
        w.edit->message(w.text, (w.style & ES_MULTILINE) != 0, message, wParam, lParam, &insert);
    // What goes into the main dialog's log box reaches the front-end line by line.
    if (message == EM_REPLACESEL && observer_ && isMainControl(w, windows::kLogBoxId)) {
        size_t from = 0;
        // "a\r\nb" gives the lines "a" and "b". A closing "\r\n" adds no empty line, because from
        // then equals the size and the loop ends. A lone "\n" does not split.
        while (from < insert.size()) {
            size_t crlf = insert.find(u"\r\n", from);
            if (crlf == std::u16string::npos) {
                observer_->logLine(insert.substr(from));
                break;
            }
            observer_->logLine(insert.substr(from, crlf - from));
            from = crlf + 2;
        }
    }
    return result;
}

// Owner and type are ignored, so a caller offering other buttons gets IDOK as well.
int WindowSystem::messageBox(HWND, const char16_t* text, const char16_t* caption, UINT) {
    // The box is shown to the front-end and dismissed at once with OK.
    std::lock_guard lock(mutex_);
    if (observer_)
        observer_->messageBox(caption ? std::u16string(caption) : std::u16string(u"Error"),
                              text ? std::u16string(text) : std::u16string());
    return IDOK;
}

// --- Cursor ----------------------------------------------------------------------

int WindowSystem::showCursor(bool show) {
    std::lock_guard lock(mutex_);
    // The count starts at 0 and may go negative: a first hide returns -1, and the matching show
    // returns 0.
    cursorCount_ += show ? 1 : -1;
    return cursorCount_;
}

HCURSOR WindowSystem::getCursor() {
    std::lock_guard lock(mutex_);
    return cursor_;
}

// The previous cursor is returned so that the caller can restore it later.
HCURSOR WindowSystem::setCursor(HCURSOR cursor) {
    std::lock_guard lock(mutex_);
    HCURSOR previous = cursor_;
    cursor_ = cursor;
    return previous;
}

HCURSOR WindowSystem::loadCursor(HINSTANCE instance, const char16_t* name) {
    // The program has no cursors of its own; only the system's exist.
    if (instance || !windows::isOrdinal(name)) return nullptr;
    // The pointer's value is itself the number once isOrdinal has accepted it; it is not a string
    // to read.
    uint16_t ordinal = uint16_t(reinterpret_cast<uintptr_t>(name));
    for (uint16_t c : kSystemCursors)
        if (c == ordinal) return cursorHandle(ordinal);
    return nullptr;
}

} // namespace sim
