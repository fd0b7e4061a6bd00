// The coarse clock that every watch and the interrupt tracer count their
// periods in: the UTC system time in units of 2^23 x 100 ns (0.8388608 s),
// the low 32 bits, taken as a signed number. The commands call these units
// seconds.
#pragma once

#include <cstdint>

int32_t coarseClock();

// Whether the clock value now has not yet passed deadline (the last pass of
// a watch runs while this holds). The comparison is on the difference, so a
// watch lasts its period wherever the 32-bit clock value stands, its wrap
// from 0x7FFFFFFF to 0x80000000 included; a period of 2^31 units or more
// counts as already over.
constexpr bool coarseClockNotPast(int32_t now, int32_t deadline) {
    return int32_t(uint32_t(now) - uint32_t(deadline)) <= 0;
}
