// Dialogs on the handheld: the system calls a dialog procedure of ours on a
// stack it aligns to 4 bytes only, so the procedure the system is given is
// one of the thunks of start.S, which realigns and calls ours. Each of the
// program's dialog procedures takes one thunk for good; the program has far
// fewer procedures than thunks.
#include "device/runtime.h"

DLGPROC deviceDialogProcs[8] = {};

namespace {

CRITICAL_SECTION& procLock() {
    return device::runtimeLock();
}

// The thunk that calls procedure; null when every thunk serves another.
DLGPROC thunkFor(DLGPROC procedure) {
    if (!procedure) return nullptr;
    EnterCriticalSection(&procLock());
    DLGPROC thunk = nullptr;
    for (unsigned i = 0; i < 8 && !thunk; i++) {
        if (deviceDialogProcs[i] == nullptr) deviceDialogProcs[i] = procedure;
        if (deviceDialogProcs[i] == procedure) thunk = deviceDialogThunks[i];
    }
    LeaveCriticalSection(&procLock());
    return thunk;
}

} // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam) {
    DLGPROC thunk = thunkFor(procedure);
    if (procedure && !thunk) return -1;
    return os::DialogBoxIndirectParamW(instance, dialogTemplate, owner, thunk, initParam);
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam) {
    DLGPROC thunk = thunkFor(procedure);
    if (procedure && !thunk) return nullptr;
    return os::CreateDialogIndirectParamW(instance, dialogTemplate, owner, thunk, initParam);
}

// A loaded resource is its data in the mapped image: its address is where
// it lies.
DWORD ResourceDeviceAddress(HGLOBAL loaded) {
    return DWORD(reinterpret_cast<uintptr_t>(loaded));
}
