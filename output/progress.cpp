// The progress box (resource dialog 10): a text and a trackbar (control 11)
// without thumb or ticks, used as a progress bar through its selection.

#include "output/progress.h"

#include "output/output.h"
#include "output/program.h"
#include "platform/wince.h"
#include "resources/resource.h"

namespace {

// Both handles are set together once the box and its bar exist, and cleared together before the
// box is destroyed; null means no box is open.
HWND progressBox = nullptr;
HWND progressBar = nullptr;

INT_PTR progressDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            // A modeless box ends by being destroyed.
            if (dialog == progressBox) {
                // Cleared before the window goes, so a later progressSet returns false and the
                // running operation learns that the user closed the box.
                progressBox = nullptr;
                progressBar = nullptr;
            }
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    default: return FALSE;
    }
}

} // namespace

bool progressOpen(uint32_t maximum) {
    // At most one box exists: an earlier one goes first, and stays gone even if this call then
    // fails.
    progressClose();
    HRSRC resource = FindResourceW(programInstance, MAKEINTRESOURCEW(IDD_PROGRESS), RT_DIALOG);
    if (!resource) return false;
    HGLOBAL dialogTemplate = LoadResource(programInstance, resource);
    if (!dialogTemplate) return false;
    HWND box = CreateDialogIndirectParamW(programInstance, dialogTemplate, mainDialog,
                                          progressDialogProc, 0);
    if (!box) return false;
    HWND bar = GetDlgItem(box, IDC_PROGRESS_BAR);
    if (!bar) {
        DestroyWindow(box);
        return false;
    }
    // Published only now, so every failure above leaves both handles null.
    progressBox = box;
    progressBar = bar;
    SendMessageW(bar, TBM_SETRANGEMAX, TRUE, LPARAM(maximum));
    SendMessageW(bar, TBM_SETTICFREQ, 10, 0);
    return true;
}

bool progressSet(uint32_t position) {
    if (!progressBox || !progressBar) return false;
    // The selection's end moves, not the thumb: with maximum 200, position 50 puts it a quarter
    // along.
    SendMessageW(progressBar, TBM_SETSELEND, TRUE, LPARAM(position));
    return true;
}

void progressClose() {
    // Handles are cleared before DestroyWindow; a second call finds null and does nothing.
    HWND box = progressBox;
    progressBox = nullptr;
    progressBar = nullptr;
    if (box) DestroyWindow(box);
}

HWND progressWindow() {
    return progressBox;
}
