// Windows CE window system: dialogs from resource templates, controls,
// message boxes, the cursor, and resources.
#pragma once

#include "platform/wince/types.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Messages
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_REPLACESEL = 0x00C2;
// wParam is the index of a character in the line, not a line number.
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT WM_USER = 0x0400;
// Messages from WM_USER up belong to the window class that receives them: these numbers mean
// trackbar requests only when sent to a trackbar.
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETSELEND = WM_USER + 12;
constexpr UINT TBM_GETSELEND = WM_USER + 18;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr int SW_SHOWMAXIMIZED = 3;

// Message boxes
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// Resources
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_RCDATA MAKEINTRESOURCEW(10)
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
// Takes the handle from FindResourceW, not the pointer that LoadResource returns.
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The device address at which a loaded resource lies in the program's space.
DWORD ResourceDeviceAddress(HGLOBAL loaded);

// Dialogs
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam);
// Modeless: returns once the dialog exists, and DestroyWindow ends it. EndDialog is for the modal
// call above, whose return value is the result given there.
HWND CreateDialogIndirectParamW(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner,
                                DLGPROC procedure, LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
BOOL DestroyWindow(HWND window);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetWindowTextW(HWND window, LPCWSTR text);
// maxCount includes the terminator: a text of 5 characters needs 6, and a longer text is cut to
// fit.
int GetWindowTextW(HWND window, LPWSTR buffer, int maxCount);
int GetWindowTextLengthW(HWND window);
BOOL ShowWindow(HWND window, int command);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Cursor
#define IDC_WAIT MAKEINTRESOURCEW(32514)
// Moves a display counter up or down, so each hide needs its own show.
int ShowCursor(BOOL show);
HCURSOR GetCursor();
// Returns the previous cursor, which a caller keeps to restore it after showing IDC_WAIT.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
