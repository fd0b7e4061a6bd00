// Windows CE core services (platform/wince/kernel.h) of the simulated handheld.
// Every call serves Handheld::current() and fails cleanly without one.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/wince/kernel.h"
#include "sim/handheld.h"
#include "sim/hw/battery.h"
#include "sim/hw/clock.h"
#include "sim/hw/devices.h"
#include "sim/hw/mmu.h"
#include "sim/os/codepage.h"
#include "sim/os/kernel.h"
#include "sim/os/memdiv.h"
#include "sim/os/processes.h"
#include "sim/profile.h"

namespace {

sim::Handheld* machine() {
    return sim::Handheld::current();
}

// Copies a profile string into a wide buffer of the given size in bytes.
BOOL copyProfileString(const std::string& text, UINT bytes, void* pv) {
    if (!pv) return FALSE;
    const std::u16string wide = sim::codepage::utf8ToUtf16(text);
    // The size is in bytes and must cover the terminator: seven characters need 16 bytes. A text
    // that does not fit is not cut; nothing is written.
    if ((wide.size() + 1) * sizeof(WCHAR) > bytes) return FALSE;
    std::memcpy(pv, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

// 100 ns units between 1601-01-01 and 1970-01-01, and days between them.
[[maybe_unused]] constexpr uint64_t kUnixEpochFileTime = 116444736000000000ULL;
constexpr int64_t kDays1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day comes last, where it shifts no other month.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are moved down by 399 first to get the
    // floor: year -1 falls in era -1, and yoe stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // The day of the March-based year, from 0. (153 * n + 2) / 5 is the number of days before
    // month n, with March as 0: April gives 155 / 5 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era
    // is 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

// The inverse of daysFromCivil, using the same March-based years and 400-year eras. Day 0 becomes
// 719468, giving era 4 and doe 135080, then yoe 369, doy 306 and mp 10, which is January 1; the
// last step turns 1969 into 1970.
void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // Takes the leap days out before dividing by 365. The last term matters on the final day of an
    // era: for doe 146096 the sum is 145999 and the year 399, where 146000 would give 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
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
    // m must be 1 to 12, since it indexes the table directly; SystemTimeToFileTime checks the
    // month before it calls this.
    return m == 2 && leapYear(y) ? 29 : days[m - 1];
}

// Atomic, so threads created at the same time by several callers get different ids.
std::atomic<DWORD> nextThreadId{0x1000};

} // namespace

// --- Virtual and physical memory -------------------------------------------

DWORD VirtualAlloc(DWORD address, DWORD size, DWORD allocationType, DWORD protect) {
    auto* m = machine();
    return m ? m->kernel().virtualAlloc(address, size, allocationType, protect) : 0;
}

BOOL VirtualCopy(DWORD dest, DWORD source, DWORD size, DWORD protect) {
    auto* m = machine();
    return m && m->kernel().virtualCopy(dest, source, size, protect) ? TRUE : FALSE;
}

BOOL VirtualFree(DWORD address, DWORD size, DWORD freeType) {
    auto* m = machine();
    return m && m->kernel().virtualFree(address, size, freeType) ? TRUE : FALSE;
}

DWORD AllocPhysMem(DWORD size, DWORD protect, DWORD alignmentMask, DWORD flags, ULONG* physical) {
    auto* m = machine();
    return m ? m->kernel().allocPhysMem(size, protect, alignmentMask, physical) : 0;
}

BOOL FreePhysMem(DWORD address) {
    auto* m = machine();
    return m && m->kernel().freePhysMem(address) ? TRUE : FALSE;
}

// Nothing of the simulated system is paged: all RAM the allocator has is
// free for physical allocations already.
void ForcePageout() {}

// --- Kernel mode and process permissions -----------------------------------

BOOL SetKMode(BOOL kernelMode) {
    auto* m = machine();
    if (!m) return FALSE;
    // The previous mode is the result, so a caller can restore it later. FALSE therefore also
    // means that the mode was off, not only that there is no machine.
    const bool old = m->kernel().kernelMode();
    m->kernel().setKernelMode(kernelMode != FALSE);
    return old ? TRUE : FALSE;
}

DWORD SetProcPermissions(DWORD permissions) {
    auto* m = machine();
    if (!m) return 0;
    // Read before it is replaced, so that the caller gets the old permissions back and can restore
    // them.
    const DWORD old = m->kernel().permissions();
    m->kernel().setPermissions(permissions);
    return old;
}

DWORD GetCurrentPermissions() {
    auto* m = machine();
    return m ? m->kernel().permissions() : 0;
}

// --- System information -----------------------------------------------------

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    auto* m = machine();
    if (!m || !info) return FALSE;
    const nlohmann::json& v = sim::objectOrEmpty(m->profile(), "ceVersion");
    // The size field belongs to the caller and is saved across the memset. The version numbers
    // come from the profile, with 4.21 for absent entries.
    const DWORD size = info->dwOSVersionInfoSize;
    std::memset(info, 0, sizeof *info);
    info->dwOSVersionInfoSize = size;
    info->dwMajorVersion = sim::u32(v, "major", 4);
    info->dwMinorVersion = sim::u32(v, "minor", 21);
    info->dwBuildNumber = sim::u32(v, "build", 0);
    info->dwPlatformId = sim::u32(v, "platformId", 3); // VER_PLATFORM_WIN32_CE
    return TRUE;
}

void GetSystemInfo(SYSTEM_INFO* info) {
    if (!info) return;
    std::memset(info, 0, sizeof *info);
    // There is no return value to report a failure, so without a machine the caller sees a
    // structure of zeros.
    if (!machine()) return;
    info->wProcessorArchitecture = 5; // PROCESSOR_ARCHITECTURE_ARM
    info->dwPageSize = 4096;
    info->lpMinimumApplicationAddress = 0x00010000;
    info->lpMaximumApplicationAddress = 0x7FFFFFFF;
    info->dwActiveProcessorMask = 1;
    info->dwNumberOfProcessors = 1;
    info->dwProcessorType = 2577; // PROCESSOR_STRONGARM: what CE reports for ARM cores
    info->dwAllocationGranularity = 0x10000;
    info->wProcessorLevel = 5; // ARMv5TE
    info->wProcessorRevision = 0;
}

BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT winIni) {
    auto* m = machine();
    if (!m) return FALSE;
    switch (action) {
    // For both queries param is the size of the buffer in bytes, not in characters.
    case SPI_GETOEMINFO: return copyProfileString(m->profile().value("oemInfo", ""), param, pv);
    case SPI_GETPLATFORMTYPE:
        return copyProfileString(m->profile().value("platformType", ""), param, pv);
    default: return FALSE;
    }
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    std::memset(status, 0, sizeof *status);
    status->dwLength = sizeof *status;
    auto* m = machine();
    if (!m) return;
    const sim::MemoryDivision::Figures mem = m->memoryDivision().figures();
    status->dwTotalPhys = mem.totalPhys;
    const uint32_t held = m->kernel().pagesInUse() * 4096;
    status->dwAvailPhys = mem.availPhys;
    // The pages held by the program are taken off what the memory division reports. The min stops
    // the unsigned subtraction at zero instead of letting it wrap.
    status->dwAvailPhys -= std::min(status->dwAvailPhys, held);
    // The load is the used share in percent: 64 MB in total with 16 MB available gives 75. The
    // product is formed in 64 bits because 48 MB times 100 exceeds 32 bits, and a total of zero
    // skips the division.
    if (status->dwTotalPhys)
        status->dwMemoryLoad = DWORD(
            uint64_t(status->dwTotalPhys - std::min(status->dwAvailPhys, status->dwTotalPhys)) *
            100 / status->dwTotalPhys);
    status->dwTotalVirtual = 0x02000000; // one process slot
    // The slot is 32 MB. The addresses below kReserveStart are counted as taken along with the
    // reserved bytes, and a sum beyond the slot reports zero.
    const uint64_t reserved = m->kernel().reservedBytes() + sim::Kernel::kReserveStart;
    status->dwAvailVirtual = DWORD(reserved < 0x02000000 ? 0x02000000 - reserved : 0);
}

BOOL GetStoreInformation(STORE_INFORMATION* info) {
    auto* m = machine();
    if (!m || !info) return FALSE;
    const sim::MemoryDivision::Figures mem = m->memoryDivision().figures();
    info->dwStoreSize = mem.storeSize;
    info->dwFreeSize = mem.storeFree;
    return TRUE;
}

// --- Battery and power status -------------------------------------------------

DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL update) {
    auto* m = machine();
    if (!m || !status || length == 0) return 0;
    sim::PowerStatusRecord record;
    {
        // The driver check and the status reading share one hold of the lock, so the state cannot
        // change between them for code that takes the same lock. The copy to the caller's buffer
        // needs only the local record and happens after release.
        std::lock_guard lock(m->machineLock());
        if (!m->devices().powerDriver()) return 0;
        record = sim::powerStatusRecord(m->devices().powerStatus());
    }
    // A short buffer gets the start of the record and a long one keeps its remaining bytes
    // untouched; the result is the number of bytes copied.
    const DWORD n = std::min<DWORD>(length, DWORD(record.size()));
    std::memcpy(status, record.data(), n);
    return n;
}

// --- Time ---------------------------------------------------------------------

void GetSystemTime(SYSTEMTIME* time) {
    if (!time) return;
    std::memset(time, 0, sizeof *time);
    auto* m = machine();
    if (!m) return;
    const uint64_t ft = m->clock().fileTimeNow();
    // File time counts units of 100 ns, 10000 to the millisecond, from 1601-01-01.
    const uint64_t ms = ft / 10000;
    // The quotient is made signed before the subtraction, so a clock set before 1970 gives a
    // negative day number, which civilFromDays accepts.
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
    // The order matters: the month is checked before daysInMonth indexes its table with it. The
    // lower bound of 1601 keeps the day count from going negative before its unsigned cast.
    // wDayOfWeek is ignored.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59 || t.wMilliseconds > 999)
        return FALSE;
    // Rebased to 1601, so 1601-01-01 is day 0 and 1970-01-01 is day 134774.
    const int64_t days = daysFromCivil(t.wYear, t.wMonth, t.wDay) + kDays1601To1970;
    const uint64_t ms = uint64_t(days) * 86400000 + t.wHour * 3600000ULL + t.wMinute * 60000ULL +
                        t.wSecond * 1000ULL + t.wMilliseconds;
    // For 1970-01-01 at midnight this gives 134774 * 86400000 * 10000 = 116444736000000000, the
    // epoch constant above.
    const uint64_t ft = ms * 10000;
    fileTime->dwLowDateTime = DWORD(ft);
    fileTime->dwHighDateTime = DWORD(ft >> 32);
    return TRUE;
}

DWORD GetTickCount() {
    auto* m = machine();
    return m ? m->clock().tickCountMs() : 0;
}

void Sleep(DWORD milliseconds) {
    // Without a machine there is no simulated clock to wait on, and the call returns at once.
    if (auto* m = machine()) m->clock().sleepMs(milliseconds);
}

void SleepTillTick() {
    if (auto* m = machine()) m->clock().sleepTillTick();
}

// --- Threads ------------------------------------------------------------------

HANDLE CreateThread(void* attributes, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId) {
    auto* m = machine();
    if (!m || !start) return nullptr;
    const DWORD id = nextThreadId.fetch_add(4);
    // The routine and its parameter are captured by value, so the thread does not depend on this
    // call's frame. Whatever the parameter points to must stay valid for as long as the thread
    // uses it. The routine's return value is dropped.
    m->kernel().startThread([start, parameter] { start(parameter); });
    if (threadId) *threadId = id;
    return m->kernel().registerHandle(nullptr);
}

BOOL CloseHandle(HANDLE handle) {
    auto* m = machine();
    if (!m) return FALSE;
    // Process handles are the pids themselves (process_api.cpp).
    return m->kernel().closeHandle(handle) || m->processes().close(handle) ? TRUE : FALSE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto* m = machine();
    // The calling thread only: the handles of created threads carry no
    // thread state here.
    if (!m || thread != GetCurrentThread()) return FALSE;
    // Windows CE's basic priorities run from 0, the highest, to 7, the lowest.
    if (priority < 0 || priority > 7) return FALSE;
    m->kernel().setThreadPriority(priority);
    return TRUE;
}

// --- Modules --------------------------------------------------------------------

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    auto* m = machine();
    if (!m || !fileName || size == 0) return 0;
    const std::u16string name = m->kernel().moduleFileName();
    // One place is kept for the terminator; the check above rules out size 0, where size - 1 would
    // wrap. A long name is cut: "\brelk.exe" with size 6 gives "\brel", a terminator and the
    // result 5.
    const DWORD n = DWORD(std::min<size_t>(name.size(), size - 1));
    std::memcpy(fileName, name.data(), n * sizeof(WCHAR));
    fileName[n] = 0;
    return n;
}

// --- Code page conversion ---------------------------------------------------------

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR narrow,
                        int narrowSize, LPCSTR defaultChar, BOOL* usedDefault) {
    // -1 is the one negative length allowed and means that the text ends at its terminator.
    if (!wide || wideLength == 0 || wideLength < -1 || narrowSize < 0) return 0;
    if (narrowSize > 0 && !narrow) return 0;
    size_t length = 0;
    if (wideLength == -1) {
        while (wide[length])
            length++;
        length++; // the terminator is converted and counted
    } else {
        length = size_t(wideLength);
    }
    // With an explicit length, zeros inside the text are converted like other characters, and the
    // output ends in a terminator only if the input length included one.
    const std::u16string_view in(wide, length);
    std::string out;
    bool defaulted = false;
    if (codePage == CP_ACP) {
        const char fallback = defaultChar && *defaultChar ? *defaultChar : '?';
        out.reserve(length);
        for (char16_t c : in) {
            // A negative result marks a character the ANSI code page lacks. It becomes the
            // caller's default character, or '?' when that is null or empty.
            const int a = sim::codepage::wideToAnsi(c);
            if (a < 0) {
                out += fallback;
                defaulted = true;
            } else {
                out += char(a);
            }
        }
    } else if (codePage == CP_UTF8) {
        out = sim::codepage::utf16ToUtf8(in);
    } else {
        return 0;
    }
    // Stored before the size checks, so a size query or a buffer that is too small also reports
    // it. UTF-8 conversion always reports FALSE.
    if (usedDefault) *usedDefault = defaulted ? TRUE : FALSE;
    // Size 0 is a query: the conversion is done in full and only its length returned, so "abc"
    // with length -1 asks for 4 bytes. The caller can then allocate and call again.
    if (narrowSize == 0) return int(out.size());
    if (out.size() > size_t(narrowSize)) return 0; // does not fit: nothing is written
    std::memcpy(narrow, out.data(), out.size());
    return int(out.size());
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR narrow, int narrowLength, LPWSTR wide,
                        int wideSize) {
    if (!narrow || narrowLength == 0 || narrowLength < -1 || wideSize < 0) return 0;
    if (wideSize > 0 && !wide) return 0;
    // With -1 the terminator is part of the input, so it is converted and counted in the result.
    const size_t length = narrowLength == -1 ? std::strlen(narrow) + 1 : size_t(narrowLength);
    const std::string_view in(narrow, length);
    std::u16string out;
    if (codePage == CP_ACP)
        out = sim::codepage::ansiToUtf16(in);
    else if (codePage == CP_UTF8)
        out = sim::codepage::utf8ToUtf16(in);
    else
        return 0;
    // Sizes and results count wide characters, not bytes; only the memcpy below scales by the
    // character size. As in the other direction, size 0 asks for the length needed.
    if (wideSize == 0) return int(out.size());
    if (out.size() > size_t(wideSize)) return 0;
    std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
    return int(out.size());
}

// --- Platform extension -------------------------------------------------------------

DWORD PlatformConsolePort() {
    auto* m = machine();
    return m ? m->options().consolePort : 0;
}
