// The frame every watch runs in: the period limit, the deadline on the
// coarse clock, one sampling pass per system tick, and the mapping of the
// watched registers.
#pragma once

#include <cstdint>

#include "board/coarse_clock.h"
#include "output/stop.h"
#include "platform/wince.h"

// The longest period of the GPIO, register and ASIC3 watches, in clock units.
constexpr uint32_t kMaxWatchPeriod = 600;

// The period limited to kMaxWatchPeriod (compared unsigned, so a negative
// number is a large one), with the warning "Number of seconds trimmed to 600"
// when it was longer.
uint32_t trimWatchPeriod(uint32_t seconds);

// The deadline of one watch, taken from the clock when it is made. run()
// calls pass() and then wait() while the clock value read after the latest
// pass (the start value before the first) has not passed the deadline: the
// clock is read before the wait, and the test uses that value. A period of 0
// still runs passes until the clock moves to its next unit. A pass that
// returns false (its registers could no longer be reached; it has said so)
// ends the watch. A stop requested from the console ends it before its next
// pass (CommandStopped).
class WatchPeriod {
  public:
    explicit WatchPeriod(uint32_t period)
        : last_(coarseClock()), deadline_(int32_t(uint32_t(last_) + period)) {}

    template <class Pass, class Wait> void run(Pass&& pass, Wait&& wait) {
        while (coarseClockNotPast(last_, deadline_)) {
            stopIfRequested();
            if (!pass()) return;
            last_ = coarseClock();
            wait();
        }
    }
    // One pass per system tick.
    template <class Pass> void run(Pass&& pass) {
        run(pass, [] { SleepTillTick(); });
    }

  private:
    int32_t last_;
    int32_t deadline_;
};

// Device address through which the register at physical address pa is read
// at once (at exactly pa, also where a mapping window would round it down
// to its word), or 0 after the error alert naming the address.
uint32_t watchMap(uint32_t pa);

// Calls emit(bit) for every bit set in bits, lowest first.
template <class Emit> void forEachSetBit(uint32_t bits, Emit&& emit) {
    for (unsigned bit = 0; bits != 0 && bit < 32; ++bit)
        if (bits >> bit & 1) emit(bit);
}
