// The simulated window system: dialogs built from the program's resource
// templates, edit controls with their text limit, a trackbar, message boxes,
// the cursor; and the observer through which the front-end shows them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sim/handheld.h"

namespace sim {

// What the front-end sees of the screen.
class ScreenObserver {
  public:
    virtual ~ScreenObserver() = default;
    virtual void captionChanged(const std::u16string& caption) {}
    virtual void logLine(const std::u16string& line) {}  // a line added to the log box
    virtual void statusChanged(const std::u16string& text) {}
    virtual void messageBox(const std::u16string& caption, const std::u16string& text) {}
};

class WindowSystem {
  public:
    explicit WindowSystem(Handheld& machine);
    ~WindowSystem();

    void setObserver(ScreenObserver* observer);

    // Front-end: press a button of the modal dialog (posts WM_COMMAND with the
    // id to the dialog's thread), set a control's text, close the dialog.
    void pressButton(int id);
    void setControlText(int id, const std::u16string& text);
    void closeDialog();
};

}  // namespace sim
