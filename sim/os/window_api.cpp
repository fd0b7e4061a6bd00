// The window services of platform/wince/window.h on the simulated handheld:
// each call goes to the window system of Handheld::current(). Without a
// handheld every call fails the way a call on a missing window does.

#include "platform/wince/window.h"
#include "sim/handheld.h"
#include "sim/os/windows.h"

namespace {

// Looked up again on each call, so a call reaches the handheld that is current at that moment.
sim::WindowSystem* screen() {
    sim::Handheld* machine = sim::Handheld::current();
    return machine ? &machine->windows() : nullptr;
}

} // namespace

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    sim::WindowSystem* w = screen();
    // Without a handheld the box counts as answered with OK.
    return w ? w->messageBox(owner, text, caption, type) : IDOK;
}

HRSRC FindResourceW(HMODULE, LPCWSTR name, LPCWSTR type) {
    sim::WindowSystem* w = screen();
    // The handle is the entry's index plus 1, so the first resource is 1 and null is left for not
    // found. The module is ignored, as the window system keeps one list of resources.
    return w ? w->findResource(name, type) : nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    sim::WindowSystem* w = screen();
    // What comes back is the resource's own data pointer, by which ResourceDeviceAddress later
    // finds the entry again.
    return w ? w->loadResource(resource) : nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
    sim::WindowSystem* w = screen();
    return w ? w->sizeofResource(resource) : 0;
}

DWORD ResourceDeviceAddress(HGLOBAL loaded) {
    sim::WindowSystem* w = screen();
    // The first successful call for a resource copies it into the program's slot, and later calls
    // return the same address until the resources are replaced. 0 can also mean that no room was
    // found for the copy.
    return w ? w->resourceDeviceAddress(loaded) : 0;
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE, HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure,
                                LPARAM initParam) {
    sim::WindowSystem* w = screen();
    // Failure is -1 rather than 0, since 0 can be a result given to EndDialog.
    return w ? w->dialogBox(dialogTemplate, owner, procedure, initParam) : -1;
}

HWND CreateDialogIndirectParamW(HINSTANCE, HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure,
                                LPARAM initParam) {
    sim::WindowSystem* w = screen();
    return w ? w->createDialog(dialogTemplate, owner, procedure, initParam) : nullptr;
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    sim::WindowSystem* w = screen();
    return w && w->endDialog(dialog, result) ? TRUE : FALSE;
}

BOOL DestroyWindow(HWND window) {
    sim::WindowSystem* w = screen();
    return w && w->destroyWindow(window) ? TRUE : FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
    sim::WindowSystem* w = screen();
    return w ? w->dlgItem(dialog, id) : nullptr;
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
    sim::WindowSystem* w = screen();
    return w && w->setWindowText(window, text) ? TRUE : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buffer, int maxCount) {
    sim::WindowSystem* w = screen();
    if (!w) {
        // The buffer is ended even without a handheld, so a caller that ignores the returned 0
        // reads an empty string. A null buffer or one without room is left alone.
        if (buffer && maxCount > 0) buffer[0] = 0;
        return 0;
    }
    return w->getWindowText(window, buffer, maxCount);
}

int GetWindowTextLengthW(HWND window) {
    sim::WindowSystem* w = screen();
    return w ? w->getWindowTextLength(window) : 0;
}

BOOL ShowWindow(HWND window, int command) {
    sim::WindowSystem* w = screen();
    return w && w->showWindow(window, command) ? TRUE : FALSE;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    sim::WindowSystem* w = screen();
    // 0 is also what a Trackbar answers to a message it does not know.
    return w ? w->sendMessage(window, message, wParam, lParam) : 0;
}

int ShowCursor(BOOL show) {
    sim::WindowSystem* w = screen();
    // Any nonzero BOOL counts as show, not just TRUE.
    return w ? w->showCursor(show != FALSE) : 0;
}

HCURSOR GetCursor() {
    sim::WindowSystem* w = screen();
    return w ? w->getCursor() : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    sim::WindowSystem* w = screen();
    return w ? w->setCursor(cursor) : nullptr;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    sim::WindowSystem* w = screen();
    return w ? w->loadCursor(instance, name) : nullptr;
}
