// Windows CE core services (COREDLL): memory, kernel mode, system information,
// time, threads, modules and code page conversion.
#pragma once

#include "platform/wince/types.h"

// --- Virtual and physical memory -------------------------------------------
constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr DWORD PAGE_NOCACHE = 0x200;
constexpr DWORD PAGE_PHYSICAL = 0x400;

// Returns the device virtual address of the region, 0 on failure.
DWORD VirtualAlloc(DWORD address, DWORD size, DWORD allocationType, DWORD protect);
// With PAGE_PHYSICAL the source is the physical address divided by 256.
BOOL VirtualCopy(DWORD dest, DWORD source, DWORD size, DWORD protect);
BOOL VirtualFree(DWORD address, DWORD size, DWORD freeType);
// Contiguous physical pages mapped in the caller's slot; *physical gets their
// physical address. Returns the virtual address, 0 on failure.
DWORD AllocPhysMem(DWORD size, DWORD protect, DWORD alignmentMask, DWORD flags, ULONG* physical);
BOOL FreePhysMem(DWORD address);
// Writes out what the pager can write out and drops what it can reload, so
// that as much RAM as possible is free for a large physical allocation.
void ForcePageout();

// --- Kernel mode and process permissions -----------------------------------
// Returns whether the thread was in kernel mode before the call.
BOOL SetKMode(BOOL kernelMode);
// Returns the previous permissions.
DWORD SetProcPermissions(DWORD permissions);
DWORD GetCurrentPermissions();

// --- System information -----------------------------------------------------
struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);
BOOL GetVersionExW(OSVERSIONINFOW* info);

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    DWORD lpMinimumApplicationAddress; // device address
    DWORD lpMaximumApplicationAddress; // device address
    DWORD dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
static_assert(sizeof(SYSTEM_INFO) == 36);
void GetSystemInfo(SYSTEM_INFO* info);

constexpr UINT SPI_GETPLATFORMTYPE = 257;
constexpr UINT SPI_GETOEMINFO = 258;
// For the two string queries param is the buffer size in bytes and pv a
// WCHAR buffer.
BOOL SystemParametersInfoW(UINT action, UINT param, void* pv, UINT winIni);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORD dwTotalPhys;
    DWORD dwAvailPhys;
    DWORD dwTotalPageFile;
    DWORD dwAvailPageFile;
    DWORD dwTotalVirtual;
    DWORD dwAvailVirtual;
};
static_assert(sizeof(MEMORYSTATUS) == 32);
void GlobalMemoryStatus(MEMORYSTATUS* status);

struct STORE_INFORMATION {
    DWORD dwStoreSize;
    DWORD dwFreeSize;
};
static_assert(sizeof(STORE_INFORMATION) == 8);
BOOL GetStoreInformation(STORE_INFORMATION* info);

// --- Battery and power status -------------------------------------------------
constexpr BYTE AC_LINE_OFFLINE = 0x00;
constexpr BYTE AC_LINE_ONLINE = 0x01;
constexpr BYTE AC_LINE_UNKNOWN = 0xFF;
constexpr BYTE BATTERY_PERCENTAGE_UNKNOWN = 0xFF;
constexpr DWORD BATTERY_LIFE_UNKNOWN = 0xFFFFFFFF;

struct SYSTEM_POWER_STATUS_EX2 {
    BYTE ACLineStatus;
    BYTE BatteryFlag;
    BYTE BatteryLifePercent;
    BYTE Reserved1;
    DWORD BatteryLifeTime;
    DWORD BatteryFullLifeTime;
    BYTE Reserved2;
    BYTE BackupBatteryFlag;
    BYTE BackupBatteryLifePercent;
    BYTE Reserved3;
    DWORD BackupBatteryLifeTime;
    DWORD BackupBatteryFullLifeTime;
    DWORD BatteryVoltage; // millivolts
    LONG BatteryCurrent;  // milliamperes, negative while discharging
    LONG BatteryAverageCurrent;
    DWORD BatteryAverageInterval;
    LONG BatterymAHourConsumed;
    DWORD BatteryTemperature;
    DWORD BackupBatteryVoltage;
    BYTE BatteryChemistry;
};
static_assert(sizeof(SYSTEM_POWER_STATUS_EX2) == 56);
// Fills at most length bytes of the record; update asks the driver for fresh
// values instead of its cached ones. Returns the number of bytes filled, 0
// when there is no battery driver or no record.
DWORD GetSystemPowerStatusEx2(SYSTEM_POWER_STATUS_EX2* status, DWORD length, BOOL update);

// --- Time ---------------------------------------------------------------------
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
static_assert(sizeof(FILETIME) == 8);
void GetSystemTime(SYSTEMTIME* time);
BOOL SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
// Blocks until the next system tick (1 ms).
void SleepTillTick();

// --- Threads ------------------------------------------------------------------
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
HANDLE CreateThread(void* attributes, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId);
BOOL CloseHandle(HANDLE handle);
// The pseudo-handle that names the calling thread.
inline HANDLE GetCurrentThread() {
    return reinterpret_cast<HANDLE>(uintptr_t(0x41));
}
// Priority levels 0 (time critical) to 7 (idle), 3 being normal. FALSE, with
// nothing changed, for another level or a handle that is no thread.
BOOL SetThreadPriority(HANDLE thread, int priority);

// --- Critical sections, events, waits and thread-local slots ------------------
// The device's own thread support (plat::Mutex and the rest) is built on
// these; the program uses platform/thread.h.
struct CRITICAL_SECTION {
    DWORD LockCount;     // how often the owner holds it
    DWORD OwnerThread;   // handle of the owning thread
    DWORD hCrit;         // the kernel's handle of the section
    DWORD needtrap;      // whether leaving it must wake a waiter
    DWORD dwContentions; // waits for it so far
};
static_assert(sizeof(CRITICAL_SECTION) == 20);
// A critical section may be taken again by the thread that holds it.
void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
// Takes the section only when no other thread holds it; FALSE otherwise.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// Null on failure.
HANDLE CreateEventW(void* attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
// SetEvent, ResetEvent and PulseEvent are this call with one of these.
constexpr DWORD EVENT_PULSE = 1;
constexpr DWORD EVENT_RESET = 2;
constexpr DWORD EVENT_SET = 3;
BOOL EventModify(HANDLE event, DWORD function);

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
DWORD TlsAlloc();
// Null both for a slot that holds null and on failure.
LPVOID TlsGetValue(DWORD slot);
BOOL TlsSetValue(DWORD slot, LPVOID value);

// The pseudo-handle that names the calling process.
inline HANDLE GetCurrentProcess() {
    return reinterpret_cast<HANDLE>(uintptr_t(0x42));
}

// The calling thread's last error (ERROR_* codes, devio.h).
DWORD GetLastError();

// --- The process heap ---------------------------------------------------------
constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
// Null on failure.
LPVOID LocalAlloc(UINT flags, UINT bytes);
// Null on success.
LPVOID LocalFree(LPVOID memory);

// --- Modules --------------------------------------------------------------------
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// --- Debug output -----------------------------------------------------------------
// Hands a text to the system's debug output: a debugger attached to the
// handheld shows it; without one it is dropped, and the handheld shows
// nothing.
void OutputDebugStringW(LPCWSTR text);

// --- Code page conversion ---------------------------------------------------------
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
// As on the platform: a length of -1 means zero-terminated (the terminator is
// converted and counted); an output size of 0 returns the size needed.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR narrow,
                        int narrowSize, LPCSTR defaultChar, BOOL* usedDefault);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR narrow, int narrowLength, LPWSTR wide,
                        int wideSize);

// --- Platform extension -------------------------------------------------------------
// The TCP port that the Listen button serves (9999 on a handheld).
DWORD PlatformConsolePort();
