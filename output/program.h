// The program's identity and its place: its version, the instance that holds
// its resources, its main dialog while that is open, and the folder the
// program file lies in, with the rule that puts a file name into it.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/wince.h"

// The version the dialog's caption shows ("Brelk Version %hs").
inline constexpr const char* programVersion = "gnu-200607101702";

// Set by the dialog's thread when the dialog opens and cleared when it ends,
// read by every thread that writes the log box or the status line.
extern std::atomic<HWND> mainDialog;
extern HINSTANCE programInstance;
// The program file's folder with its final backslash, set at start-up.
extern char16_t programDir[201];

// Puts a file name into the program's directory unless it begins with a
// backslash; at most outSize bytes in all.
void makeProgramPath(const char* name, char* out, size_t outSize);
