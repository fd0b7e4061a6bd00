// The handheld's screen as a plain transcript on stdout: one line per item,
// written and flushed at once, wide text as UTF-8.
//
//   [dialog] <caption>        the main dialog's caption was set
//   [log] <line>              a line was added to the log box
//   [status] <text>           the status line was set
//   [<caption>] <line>        a message box, one line per line of its text
//                             (dismissed at once with OK)
//   [led] <text>              a notification LED went on, off or blinking
//   [power] <text>            a device was held at a power state, or released
//   [console] <line>          console text while no console client is connected
//                             (only when the front-end is asked to show it)
//
// What the program shows may hold any character, but the operator's terminal
// must show it, not obey it: control characters (C0 but the tab, DEL, C1)
// appear as \x followed by two hexadecimal digits, so no text can colour,
// retitle or clear the terminal, nor start a line that looks like another
// item of the transcript.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

#include "sim/os/windows.h"

namespace host {

// The text with its control characters written as \xNN.
std::u16string visibleText(const std::u16string& text);

class Transcript : public sim::ScreenObserver {
  public:
    explicit Transcript(std::FILE* out) : out_(out) {}

    void captionChanged(const std::u16string& caption) override;
    void logLine(const std::u16string& line) override;
    void statusChanged(const std::u16string& text) override;
    void messageBox(const std::u16string& caption, const std::u16string& text) override;
    void deviceLine(const std::string& tag, const std::u16string& text) override;

    // One line with a tag, for the front-end's own notes.
    void line(const std::string& tag, const std::u16string& text);

    // One console text, cut into [console] lines as the console shows it: a
    // text is a line, or several at its LF characters (CR LF is one line
    // end), unless it ends in a tab, which the next text continues.
    void consoleText(const std::u16string& text);
    // The line a text ending in a tab left open, if any (at the end of the
    // run).
    void endConsoleLine();

  private:
    std::FILE* out_;
    std::mutex mutex_;
    std::mutex consoleMutex_;
    std::u16string consoleLine_; // the open console line
};

} // namespace host
