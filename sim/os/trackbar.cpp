/*
 * Answers trackbar messages from a few stored values: setters store and return 0, getters return
 * what is stored. Setting the maximum can also pull the position down to it.
 */
#include "sim/os/trackbar.h"

#include <algorithm>

namespace sim {

namespace {

// Trackbar messages beyond those the program sends.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETSELSTART = WM_USER + 11;
constexpr UINT TBM_GETSELSTART = WM_USER + 17;

} // namespace

LRESULT Trackbar::message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TBM_GETPOS: return position_;
    case TBM_SETPOS:
        // std::clamp needs a lower bound no higher than the upper one, hence the max. With a range
        // of 0 to 100, 150 becomes 100; with 50 to 20, the position becomes 50.
        position_ = std::clamp(lParam, rangeMin_, std::max(rangeMin_, rangeMax_));
        return 0;
    case TBM_GETRANGEMIN: return rangeMin_;
    case TBM_GETRANGEMAX: return rangeMax_;
    case TBM_SETRANGEMIN: rangeMin_ = lParam; return 0;
    case TBM_SETRANGEMAX:
        rangeMax_ = lParam;
        if (position_ > rangeMax_) position_ = rangeMax_;
        return 0;
    case TBM_SETTICFREQ: ticFrequency_ = LPARAM(wParam); return 0;
    case TBM_SETSELSTART: selMin_ = lParam; return 0;
    case TBM_SETSELEND: selMax_ = lParam; return 0;
    case TBM_GETSELSTART: return selMin_;
    case TBM_GETSELEND: return selMax_;
    default: return 0;
    }
}

} // namespace sim
