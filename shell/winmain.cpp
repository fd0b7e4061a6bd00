// Start-up, the main dialog and the clean-up at exit.
//
// WinMain detects what the boot needs (RAM size, machine type and its
// defaults) before any script can run, records where the program lives,
// starts the socket library and runs the main dialog modally. The dialog's
// initialisation detects the CPU family and runs the start-up script; its
// buttons run a script or start a remote console thread.

#include <cstdint>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "console/console.h"
#include "dumpers/sysinfo.h"
#include "memory/cpuid.h"
#include "memory/physmap.h"
#include "output/format.h"
#include "output/output.h"
#include "output/program.h"
#include "platform/wince.h"
#include "resources/resource.h"
#include "script/script.h"

namespace {

void initDialog(HWND dialog) {
    mainDialog = dialog;
    const fmt::Arg version[] = {programVersion};
    std::u16string caption = fmt::formatWide(u"Brelk Version %hs", version);
    SetWindowTextW(dialog, caption.c_str());
    SetWindowTextW(GetDlgItem(dialog, IDC_SCRIPT_NAME), u"default.txt");
    ShowWindow(dialog, SW_SHOWMAXIMIZED);
    detectCpuFamily();
    runScript("startupN.txt", false);
}

void listen() {
    // Each press serves one more connection on a thread of its own; the
    // thread's handle is not needed afterwards.
    HANDLE thread =
        CreateThread(nullptr, 0, consoleServer,
                     reinterpret_cast<LPVOID>(uintptr_t(PlatformConsolePort())), 0, nullptr);
    if (thread) CloseHandle(thread);
}

void runNamedScript(HWND dialog) {
    char16_t wide[100] = {};
    GetWindowTextW(GetDlgItem(dialog, IDC_SCRIPT_NAME), wide, 100);
    wide[99] = u'\0';
    char name[100] = {};
    int n = WideCharToMultiByte(CP_ACP, 0, wide, -1, name, sizeof name, " ", nullptr);
    if (n <= 0) name[0] = '\0';
    name[sizeof name - 1] = '\0';
    runScript(name, true);
}

INT_PTR mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: initDialog(dialog); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
        case IDCANCEL: EndDialog(dialog, LOWORD(wParam)); return TRUE;
        case IDC_LISTEN: listen(); return TRUE;
        case IDC_RUN: runNamedScript(dialog); return TRUE;
        default: return FALSE;
        }
    default: return FALSE;
    }
}

void recordProgramDir() {
    char16_t path[201] = {};
    DWORD n = GetModuleFileNameW(programInstance, path, 200);
    path[n < 200 ? n : 200] = u'\0';
    size_t cut = 0; // behind the last backslash, which stays
    for (size_t i = 0; path[i]; i++)
        if (path[i] == u'\\') cut = i + 1;
    for (size_t i = 0; i < cut; i++)
        programDir[i] = path[i];
    programDir[cut] = u'\0';
}

} // namespace

// The result is the process's exit code: 0, or 1 when the program reported
// an error while it ran (a script line's, a file it could not write), so
// that whoever started it can tell a run that went wrong.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    const uint32_t errorsBefore = errorsReported.load();
    programInstance = instance;
    detectRamSize();
    machineIdentity.detectedMachineType = detectMachineType();
    applyMachineDefaults(machineIdentity.detectedMachineType);
    recordProgramDir();

    ws::WSADATA wsaData{};
    ws::WSAStartup(0x0101, &wsaData);

    HRSRC resource = FindResourceW(programInstance, MAKEINTRESOURCEW(IDD_MAIN), RT_DIALOG);
    HGLOBAL dialogTemplate = resource ? LoadResource(programInstance, resource) : nullptr;
    if (dialogTemplate)
        DialogBoxIndirectParamW(programInstance, dialogTemplate, nullptr, mainDialogProc, 0);
    mainDialog = nullptr;

    audioOutputRelease();
    physUnmapAll();
    ws::WSACleanup();
    return errorsReported.load() != errorsBefore ? 1 : 0;
}
