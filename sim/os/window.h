// One window of the window system: a dialog or a control, with the state of
// its kind; and the small facts the window system's files share. Seen only
// by the window system's own files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/os/edit_control.h"
#include "sim/os/trackbar.h"
#include "sim/os/windows.h"

namespace sim {

struct WindowSystem::Window {
    HWND handle = nullptr;
    HWND parent = nullptr; // controls: their dialog
    HWND owner = nullptr;  // dialogs: the owner window
    int id = 0;
    std::u16string className;
    uint32_t style = 0;
    std::u16string text;
    bool visible = false;

    // Dialogs
    bool dialog = false;
    DLGPROC procedure = nullptr;
    bool looping = false; // a modal loop runs for it
    bool ended = false;
    INT_PTR result = 0;
    std::vector<HWND> children;

    // Controls of their own kind.
    std::optional<EditControl> edit;
    std::optional<Trackbar> trackbar;
};

namespace windows {

// The main dialog's log box and status line, whose changes the front-end shows.
constexpr int kLogBoxId = 25;
constexpr int kStatusLineId = 24;

// Class names and resource names compare without regard to case.
inline bool sameName(const std::u16string& a, const std::u16string& b) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// A resource or cursor name that is an ordinal (MAKEINTRESOURCE).
inline bool isOrdinal(const char16_t* name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

} // namespace windows

} // namespace sim
