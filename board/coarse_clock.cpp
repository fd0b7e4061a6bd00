/*
 * Reads the system time as a 64-bit FILETIME count and keeps bits 23 to 54.
 */
#include "board/coarse_clock.h"

#include "platform/wince.h"

int32_t coarseClock() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    FILETIME ft{0, 0};
    SystemTimeToFileTime(&now, &ft);
    const uint64_t units = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return int32_t(uint32_t(units >> 23));
}
