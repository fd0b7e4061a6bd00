// Windows CE time services (platform/wince/kernel.h) of the simulated
// handheld, on its virtual clock: system time, tick count, sleeps. Every
// call serves Handheld::current() and fails cleanly without one.
#include <cstdint>
#include <cstring>

#include "platform/wince/kernel.h"
#include "sim/handheld.h"
#include "sim/hw/clock.h"

namespace {

// 100 ns units between 1601-01-01 and 1970-01-01, and days between them.
[[maybe_unused]] constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;
// 369 years of 365 days plus 89 leap days: 134685 + 89 = 134774.
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the previous year, which puts the leap day at the
    // end of the counted year. 1970-01-01 is therefore handled as year 1969.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. The -399 makes the division round down for negative
    // years, so yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year counted from 1 March: January is month 10, so 1 January gives (153 * 10 + 2)
    // / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Rounds down for negative day numbers too, which keeps doe within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes out the leap days before dividing by 365. For 1970-01-01, doe is 135080, and (135080 -
    // 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March: day 306 gives 1532 / 153 = 10, which the lines below turn into
    // January, day 1, and the year moves on from 1969 to 1970.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool leapYear(unsigned y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned daysInMonth(unsigned y, unsigned m) {
    static constexpr unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

} // namespace

// --- Time ---------------------------------------------------------------------

void GetSystemTime(SYSTEMTIME* time) {
    if (!time) return;
    std::memset(time, 0, sizeof *time);
    auto* m = sim::Handheld::current();
    if (!m) return;
    const uint64_t ft = m->clock().fileTimeNow();
    const uint64_t ms = ft / 10000;
    // Negative for dates before 1970, which civilFromDays accepts.
    const int64_t days = int64_t(ms / 86400000) - kDays1601To1970;
    const uint64_t msOfDay = ms % 86400000;
    int64_t y;
    unsigned mo, d;
    civilFromDays(days, y, mo, d);
    time->wYear = WORD(y);
    time->wMonth = WORD(mo);
    time->wDay = WORD(d);
    // 1601-01-01 was a Monday.
    time->wDayOfWeek = WORD((ms / 86400000 + 1) % 7);
    time->wHour = WORD(msOfDay / 3600000);
    time->wMinute = WORD(msOfDay / 60000 % 60);
    time->wSecond = WORD(msOfDay / 1000 % 60);
    time->wMilliseconds = WORD(msOfDay % 1000);
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime) {
    if (!time || !fileTime) return FALSE;
    const SYSTEMTIME& t = *time;
    // The month is checked before daysInMonth uses it as a table index, so this order must stay.
    // From 1601 on the day count below cannot be negative, and the upper year keeps the result
    // within 63 bits. wDayOfWeek is not looked at.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59 || t.wMilliseconds > 999)
        return FALSE;
    const int64_t days = daysFromCivil(t.wYear, t.wMonth, t.wDay) + kDays1601To1970;
    const uint64_t ms = uint64_t(days) * 86400000 + t.wHour * 3600000ULL + t.wMinute * 60000ULL +
                        t.wSecond * 1000ULL + t.wMilliseconds;
    const uint64_t ft = ms * 10000;
    fileTime->dwLowDateTime = DWORD(ft);
    fileTime->dwHighDateTime = DWORD(ft >> 32);
    return TRUE;
}

DWORD GetTickCount() {
    auto* m = sim::Handheld::current();
    return m ? m->clock().tickCountMs() : 0;
}

void Sleep(DWORD milliseconds) {
    if (auto* m = sim::Handheld::current()) m->clock().sleepMs(milliseconds);
}

void SleepTillTick() {
    if (auto* m = sim::Handheld::current()) m->clock().sleepTillTick();
}
