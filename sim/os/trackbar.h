// A trackbar's state (range, position, selection, tick frequency) and the
// trackbar messages (TBM_*) that read and change it.
#pragma once

#include "platform/wince/window.h"

namespace sim {

class Trackbar {
  public:
    // Handles a trackbar message; others answer 0.
    LRESULT message(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    LPARAM rangeMin_ = 0, rangeMax_ = 100, selMin_ = 0, selMax_ = 0, position_ = 0,
           ticFrequency_ = 1;
};

} // namespace sim
