// Windows CE system information (platform/wince/kernel.h) of the simulated
// handheld, as its profile describes it: the version, the processor, the OEM
// strings, the battery, the module's name and the console's port. Every
// call serves Handheld::current() and fails cleanly without one.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/wince/kernel.h"
#include "sim/handheld.h"
#include "sim/hw/battery.h"
#include "sim/hw/devices.h"
#include "sim/os/codepage.h"
#include "sim/os/kernel.h"
#include "sim/profile.h"

namespace {

// Copies a profile string into a wide buffer of the given size in bytes.
BOOL copyProfileString(const std::string& text, UINT bytes, void* pv) {
    if (!pv) return FALSE;
    const std::u16string wide = sim::codepage::utf8ToUtf16(text);
    if ((wide.size() + 1) * sizeof(WCHAR) > bytes) return FALSE;
    std::memcpy(pv, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

} // namespace

// --- System information -----------------------------------------------------

BOOL GetVersionExW(OSVERSIONINFOW* info) {
    auto* m = sim::Handheld::current();
    if (!m || !info) return FALSE;
    const nlohmann::json& v = sim::objectOrEmpty(m->profile(), "ceVersion");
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
    if (!sim::Handheld::current()) return;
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
    auto* m = sim::Handheld::current();
    if (!m) return FALSE;
    switch (action) {
    case SPI_GETOEMINFO: return copyProfileString(m->profile().value("oemInfo", ""), param, pv);
    case SPI_GETPLATFORMTYPE:
        return copyProfileString(m->profile().value("platformType", ""), param, pv);
    default: return FALSE;
    }
}

// --- Battery and power status -------------------------------------------------

DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL update) {
    auto* m = sim::Handheld::current();
    if (!m || !status || length == 0) return 0;
    sim::PowerStatusRecord record;
    {
        std::lock_guard lock(m->machineLock());
        if (!m->devices().powerDriver()) return 0;
        record = sim::powerStatusRecord(m->devices().powerStatus());
    }
    const DWORD n = std::min<DWORD>(length, DWORD(record.size()));
    std::memcpy(status, record.data(), n);
    return n;
}

// --- Modules --------------------------------------------------------------------

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    auto* m = sim::Handheld::current();
    if (!m || !fileName || size == 0) return 0;
    const std::u16string name = m->kernel().moduleFileName();
    const DWORD n = DWORD(std::min<size_t>(name.size(), size - 1));
    std::memcpy(fileName, name.data(), n * sizeof(WCHAR));
    fileName[n] = 0;
    return n;
}

// --- Debug output -----------------------------------------------------------------

void OutputDebugStringW(LPCWSTR text) {
    auto* m = sim::Handheld::current();
    if (m && text) m->kernel().debugOutput(text);
}

// --- Platform extension -------------------------------------------------------------

DWORD PlatformConsolePort() {
    auto* m = sim::Handheld::current();
    return m ? m->options().consolePort : 0;
}
