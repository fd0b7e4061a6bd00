// An edit control's own state beside its text (the text limit and the
// selection) and the edit messages (EM_*) that read and change them.
#pragma once

#include <cstddef>
#include <string>

#include "platform/wince/window.h"

namespace sim {

class EditControl {
  public:
    static constexpr size_t kDefaultLimit = 30000;

    // The text was replaced whole (WM_SETTEXT): the caret goes to its start.
    void textReplaced() { selStart_ = selEnd_ = 0; }

    // Handles an edit message on the control's text; multiline comes from
    // the control's style. For EM_REPLACESEL, inserted (if not null)
    // receives the text that went in, cut to the limit. Other messages
    // answer 0.
    LRESULT message(std::u16string& text, bool multiline, UINT message, WPARAM wParam,
                    LPARAM lParam, std::u16string* inserted);

  private:
    size_t limit_ = kDefaultLimit;
    size_t selStart_ = 0, selEnd_ = 0;
};

} // namespace sim
