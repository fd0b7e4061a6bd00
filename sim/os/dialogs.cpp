// Dialogs of the window system: built from their templates, the modal
// message loop that takes the front-end's actions, ending and destroying.
#include <algorithm>
#include <memory>
#include <utility>

#include "sim/os/window.h"
#include "sim/os/windows.h"

namespace sim {

namespace {

// The window style bit that build turns into a window's visible flag, for the dialog and for each
// control alike.
constexpr uint32_t WS_VISIBLE = 0x10000000;

} // namespace

// --- Front-end -----------------------------------------------------------------

void WindowSystem::pressButton(int id) {
    std::lock_guard lock(mutex_);
    // The action is only queued here. The loop of the main dialog takes it inside dialogBox, so
    // the dialog procedure runs on that thread and not on the caller's.
    actions_.push_back({false, id, {}});
    changed_.notify_all();
}

void WindowSystem::setControlText(int id, const std::u16string& text) {
    std::lock_guard lock(mutex_);
    // The flag true marks a text change, which the loop applies itself instead of sending
    // WM_COMMAND.
    actions_.push_back({true, id, text});
    changed_.notify_all();
}

void WindowSystem::closeDialog() {
    // Closing is a press of the cancel id, so whether the dialog ends is up to its procedure.
    pressButton(IDCANCEL);
}

bool WindowSystem::mainDialogOpen() {
    std::lock_guard lock(mutex_);
    return mainDialog_ != nullptr;
}

HWND WindowSystem::mainDialogItem(int id) {
    HWND main;
    {
        std::lock_guard lock(mutex_);
        main = mainDialog_;
    }
    // The handle is copied under the lock and dlgItem is called after the lock is given back.
    return main ? dlgItem(main, id) : nullptr;
}

// --- Dialogs -------------------------------------------------------------------

HWND WindowSystem::build(const DialogTemplate& t, HWND owner, DLGPROC procedure, bool modal) {
    std::lock_guard lock(mutex_);
    auto dialog = std::make_unique<Window>();
    HWND handle = reinterpret_cast<HWND>(nextHandle_);
    // Dialogs and controls share one counter: a dialog with handle h and two controls gives them h
    // + 4 and h + 8.
    nextHandle_ += 4;
    dialog->handle = handle;
    dialog->owner = owner;
    dialog->className = u"#32770";
    dialog->style = t.style;
    dialog->text = t.caption;
    dialog->visible = (t.style & WS_VISIBLE) != 0;
    dialog->dialog = true;
    dialog->procedure = procedure;
    // This flag tells destroyLocked that a modal loop still uses the window and will remove it
    // itself.
    dialog->looping = modal;
    for (const DialogItemTemplate& item : t.items) {
        auto control = std::make_unique<Window>();
        HWND ch = reinterpret_cast<HWND>(nextHandle_);
        nextHandle_ += 4;
        control->handle = ch;
        control->parent = handle;
        control->id = item.id;
        control->className = item.className;
        control->style = item.style;
        control->text = item.text;
        control->visible = (item.style & WS_VISIBLE) != 0;
        // Only controls of these two classes carry the extra state; for others the optional member
        // stays empty.
        if (windows::sameName(item.className, u"Edit")) control->edit.emplace();
        if (windows::sameName(item.className, u"msctls_trackbar32")) control->trackbar.emplace();
        // Children keep the template's order, so the first item is the one that WM_INITDIALOG is
        // given as the focus control.
        dialog->children.push_back(ch);
        windows_[reinterpret_cast<uintptr_t>(ch)] = std::move(control);
    }
    windows_[reinterpret_cast<uintptr_t>(handle)] = std::move(dialog);
    return handle;
}

// Removes a window with its children and the dialogs it owns. The caller holds mutex_. An unknown
// handle is ignored, which also covers a window that is already gone.
void WindowSystem::destroyLocked(HWND handle) {
    Window* w = find(handle);
    if (!w) return;
    // A dialog whose modal loop is still running is ended; the loop removes it.
    if (w->looping) {
        w->ended = true;
        changed_.notify_all();
        return;
    }
    // The child list is moved out first because erasing the entry frees the window that w points
    // to.
    std::vector<HWND> children = std::move(w->children);
    windows_.erase(reinterpret_cast<uintptr_t>(handle));
    for (HWND c : children)
        windows_.erase(reinterpret_cast<uintptr_t>(c));
    // Windows owned by this one go with it.
    std::vector<HWND> owned;
    // Owned dialogs are collected before any is destroyed, since destroying erases from the map
    // this loop walks. One that runs its own modal loop is only marked as ended by the recursive
    // call.
    for (auto& [key, other] : windows_)
        if (other->dialog && other->owner == handle) owned.push_back(other->handle);
    for (HWND o : owned)
        destroyLocked(o);
    if (handle == mainDialog_) {
        mainDialog_ = nullptr;
        actions_.clear();
    }
}

INT_PTR WindowSystem::dialogBox(HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure,
                                LPARAM initParam) {
    DialogTemplate t;
    // Without a procedure or a readable template no window is built, and the caller gets -1.
    if (!procedure || !templateFrom(dialogTemplate, t)) return -1;
    HWND handle = build(t, owner, procedure, true);
    HWND focus = nullptr;
    bool main = false;
    {
        std::lock_guard lock(mutex_);
        // The first dialog without an owner becomes the main one while no other holds that place.
        // Only its loop takes queued actions; other modal dialogs wait just for their end.
        if (!mainDialog_ && !owner) {
            mainDialog_ = handle;
            main = true;
            if (observer_ && !t.caption.empty()) observer_->captionChanged(t.caption);
        }
        Window* w = find(handle);
        if (w && !w->children.empty()) focus = w->children.front();
    }
    // The procedure runs without the lock, because functions it may call, such as endDialog, take
    // it. If it ends the dialog already here, the first wait below returns at once.
    procedure(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);

    std::unique_lock lock(mutex_);
    for (;;) {
        // The window is looked up anew on each wake-up, as it may have been removed while the lock
        // was free.
        changed_.wait(lock, [&] {
            Window* w = find(handle);
            return !w || w->ended || (main && !actions_.empty());
        });
        Window* w = find(handle);
        // The end is tested before the queue, so actions still waiting when a dialog ends are not
        // delivered. A dialog that is not the main one can pass the wait only by leaving here, so
        // front() below is reached only with an action queued.
        if (!w || w->ended) break;
        Action action = std::move(actions_.front());
        actions_.pop_front();
        HWND control = nullptr;
        // If several children share the id, the last one is taken. If none has it, control stays
        // null and a button press is still sent to the procedure.
        for (HWND c : w->children)
            if (Window* cw = find(c); cw && cw->id == action.id) control = c;
        if (action.setText) {
            if (Window* cw = find(control)) setTextLocked(*cw, action.text);
            continue;
        }
        lock.unlock();
        // The id fills the low word of wParam; the high word stays 0, which is BN_CLICKED.
        procedure(handle, WM_COMMAND, WPARAM(uint16_t(action.id)),
                  reinterpret_cast<LPARAM>(control));
        lock.lock();
    }
    INT_PTR result = -1;
    if (Window* w = find(handle)) {
        result = w->result;
        // The flag must be cleared before destroyLocked, which would otherwise only mark the
        // dialog as ended again and leave it in the map.
        w->looping = false;
    }
    destroyLocked(handle);
    if (main) {
        mainDialog_ = nullptr;
        actions_.clear();
    }
    changed_.notify_all();
    return result;
}

HWND WindowSystem::createDialog(HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure,
                                LPARAM initParam) {
    DialogTemplate t;
    if (!templateFrom(dialogTemplate, t)) return nullptr;
    // A modeless dialog has no loop here: the call returns after WM_INITDIALOG, and destroyLocked
    // can remove the window directly. Unlike dialogBox, this accepts a null procedure.
    HWND handle = build(t, owner, procedure, false);
    HWND focus = nullptr;
    {
        std::lock_guard lock(mutex_);
        Window* w = find(handle);
        if (w && !w->children.empty()) focus = w->children.front();
    }
    if (procedure) procedure(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);
    return handle;
}

bool WindowSystem::endDialog(HWND dialog, INT_PTR result) {
    std::lock_guard lock(mutex_);
    Window* w = find(dialog);
    if (!w || !w->dialog) return false;
    // The dialog is only marked and hidden. A modal loop sees the mark, returns the result and
    // removes the window; a modeless dialog stays in the map until it is destroyed.
    w->ended = true;
    w->result = result;
    w->visible = false;
    changed_.notify_all();
    return true;
}

} // namespace sim
