// The platform's records and calls as its documentation has them on 32-bit
// ARM, written out a second time beside our declarations: every field's
// offset and size, every record's size and alignment, and the shape of every
// call (no 64-bit value or structure travels by value, no structure comes
// back as a result, no wchar_t crosses). Read by the host's tests and
// compiled for the handheld as well (records_check.cpp), so that a record
// that holds a host-sized pointer, or an enum the toolchain made short,
// cannot pass in either build.
#pragma once

#include <cstddef>
#include <type_traits>

#include "platform/wince.h"

namespace records {

// Holds three tables built at compile time and the checks that walk them. Each layout entry pairs
// what the compiler measures with a number written by hand, and each call entry holds a verdict
// derived from the function's type alone, without calling it. The allFieldsMatch, allRecordsMatch
// and allCallsSafe functions reduce the tables to one bool each, while the names kept in the
// entries let a reader of the tables report which one differs. Only what is listed gets checked,
// so a new record or call needs its own entry here.
struct Field {
    // The type as spelled in the table, including any ws:: in front, because the macro turns its
    // argument into text.
    const char* record;
    const char* field;
    // Measured by the compiler that builds this header, so the values can differ between the
    // host's build and the handheld's.
    size_t offset, size;
    // Written by hand. Never derive these from the declarations, or the comparison would hold
    // whatever the declarations say.
    size_t wantOffset, wantSize;
};

// Needed beside the fields because padding at the end moves no offset. SYSTEM_POWER_STATUS_EX2 has
// its last field at 52 with one byte, yet the record must be 56 long: three bytes of tail that
// only this check sees.
struct Record {
    const char* record;
    size_t size, align;
    size_t wantSize, wantAlign;
};

// Fills Field by position: the names, then the measured pair, then the wanted pair. All four
// numbers have the same type, so a swapped order would compile without complaint. The sizeof names
// the member without an object, which is fine because the operand is not evaluated. A bit-field
// has neither an offsetof nor a sizeof, so it cannot be listed this way.
#define BRELK_FIELD(R, F, offset, size)                                                            \
    Field {                                                                                        \
#R, #F, offsetof(R, F), sizeof(R::F), offset, size                                         \
    }
// Works like the macro above, with alignment in place of the offset; the measured pair again comes
// before the wanted one.
#define BRELK_RECORD(R, size, align)                                                               \
    Record {                                                                                       \
#R, sizeof(R), alignof(R), size, align                                                     \
    }

// The offsets catch any field of the wrong width through its neighbours. A pointer of 8 bytes in
// WAVEHDR.lpData would push dwBufferLength from 4 to 8. The szExeFile name is 260 units of 2
// bytes, 520 in all, so the next field is due at 36 + 520 = 556; units of 4 bytes would move it to
// 1076. Gaps are meant: in ws::WSADATA iMaxUdpDg ends at 394, and the pointer after it waits for
// the next multiple of 4, 396.
inline constexpr Field kFields[] = {
    BRELK_FIELD(OSVERSIONINFOW, dwOSVersionInfoSize, 0, 4),
    BRELK_FIELD(OSVERSIONINFOW, dwMajorVersion, 4, 4),
    BRELK_FIELD(OSVERSIONINFOW, dwMinorVersion, 8, 4),
    BRELK_FIELD(OSVERSIONINFOW, dwBuildNumber, 12, 4),
    BRELK_FIELD(OSVERSIONINFOW, dwPlatformId, 16, 4),
    BRELK_FIELD(OSVERSIONINFOW, szCSDVersion, 20, 256),

    BRELK_FIELD(SYSTEM_INFO, wProcessorArchitecture, 0, 2),
    BRELK_FIELD(SYSTEM_INFO, wReserved, 2, 2),
    BRELK_FIELD(SYSTEM_INFO, dwPageSize, 4, 4),
    BRELK_FIELD(SYSTEM_INFO, lpMinimumApplicationAddress, 8, 4),
    BRELK_FIELD(SYSTEM_INFO, lpMaximumApplicationAddress, 12, 4),
    BRELK_FIELD(SYSTEM_INFO, dwActiveProcessorMask, 16, 4),
    BRELK_FIELD(SYSTEM_INFO, dwNumberOfProcessors, 20, 4),
    BRELK_FIELD(SYSTEM_INFO, dwProcessorType, 24, 4),
    BRELK_FIELD(SYSTEM_INFO, dwAllocationGranularity, 28, 4),
    BRELK_FIELD(SYSTEM_INFO, wProcessorLevel, 32, 2),
    BRELK_FIELD(SYSTEM_INFO, wProcessorRevision, 34, 2),

    BRELK_FIELD(MEMORYSTATUS, dwLength, 0, 4),
    BRELK_FIELD(MEMORYSTATUS, dwMemoryLoad, 4, 4),
    BRELK_FIELD(MEMORYSTATUS, dwTotalPhys, 8, 4),
    BRELK_FIELD(MEMORYSTATUS, dwAvailPhys, 12, 4),
    BRELK_FIELD(MEMORYSTATUS, dwTotalPageFile, 16, 4),
    BRELK_FIELD(MEMORYSTATUS, dwAvailPageFile, 20, 4),
    BRELK_FIELD(MEMORYSTATUS, dwTotalVirtual, 24, 4),
    BRELK_FIELD(MEMORYSTATUS, dwAvailVirtual, 28, 4),

    BRELK_FIELD(STORE_INFORMATION, dwStoreSize, 0, 4),
    BRELK_FIELD(STORE_INFORMATION, dwFreeSize, 4, 4),

    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, ACLineStatus, 0, 1),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryFlag, 1, 1),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryLifePercent, 2, 1),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, Reserved1, 3, 1),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryLifeTime, 4, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryFullLifeTime, 8, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, Reserved2, 12, 1),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BackupBatteryFlag, 13, 1),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BackupBatteryLifePercent, 14, 1),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, Reserved3, 15, 1),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BackupBatteryLifeTime, 16, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BackupBatteryFullLifeTime, 20, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryVoltage, 24, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryCurrent, 28, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryAverageCurrent, 32, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryAverageInterval, 36, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatterymAHourConsumed, 40, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryTemperature, 44, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BackupBatteryVoltage, 48, 4),
    BRELK_FIELD(SYSTEM_POWER_STATUS_EX2, BatteryChemistry, 52, 1),

    BRELK_FIELD(SYSTEMTIME, wYear, 0, 2),
    BRELK_FIELD(SYSTEMTIME, wMonth, 2, 2),
    BRELK_FIELD(SYSTEMTIME, wDayOfWeek, 4, 2),
    BRELK_FIELD(SYSTEMTIME, wDay, 6, 2),
    BRELK_FIELD(SYSTEMTIME, wHour, 8, 2),
    BRELK_FIELD(SYSTEMTIME, wMinute, 10, 2),
    BRELK_FIELD(SYSTEMTIME, wSecond, 12, 2),
    BRELK_FIELD(SYSTEMTIME, wMilliseconds, 14, 2),
    BRELK_FIELD(FILETIME, dwLowDateTime, 0, 4),
    BRELK_FIELD(FILETIME, dwHighDateTime, 4, 4),

    BRELK_FIELD(PROCESSENTRY32, dwSize, 0, 4),
    BRELK_FIELD(PROCESSENTRY32, cntUsage, 4, 4),
    BRELK_FIELD(PROCESSENTRY32, th32ProcessID, 8, 4),
    BRELK_FIELD(PROCESSENTRY32, th32DefaultHeapID, 12, 4),
    BRELK_FIELD(PROCESSENTRY32, th32ModuleID, 16, 4),
    BRELK_FIELD(PROCESSENTRY32, cntThreads, 20, 4),
    BRELK_FIELD(PROCESSENTRY32, th32ParentProcessID, 24, 4),
    BRELK_FIELD(PROCESSENTRY32, pcPriClassBase, 28, 4),
    BRELK_FIELD(PROCESSENTRY32, dwFlags, 32, 4),
    BRELK_FIELD(PROCESSENTRY32, szExeFile, 36, 520),
    BRELK_FIELD(PROCESSENTRY32, th32MemoryBase, 556, 4),
    BRELK_FIELD(PROCESSENTRY32, th32AccessKey, 560, 4),

    BRELK_FIELD(MODULEENTRY32, dwSize, 0, 4),
    BRELK_FIELD(MODULEENTRY32, th32ModuleID, 4, 4),
    BRELK_FIELD(MODULEENTRY32, th32ProcessID, 8, 4),
    BRELK_FIELD(MODULEENTRY32, GlblcntUsage, 12, 4),
    BRELK_FIELD(MODULEENTRY32, ProccntUsage, 16, 4),
    BRELK_FIELD(MODULEENTRY32, modBaseAddr, 20, 4),
    BRELK_FIELD(MODULEENTRY32, modBaseSize, 24, 4),
    BRELK_FIELD(MODULEENTRY32, hModule, 28, 4),
    BRELK_FIELD(MODULEENTRY32, szModule, 32, 520),
    BRELK_FIELD(MODULEENTRY32, szExePath, 552, 520),
    BRELK_FIELD(MODULEENTRY32, dwFlags, 1072, 4),

    // The flag word at offset 8 is a bit-field: DcbFlagBits in the tests.
    BRELK_FIELD(DCB, DCBlength, 0, 4),
    BRELK_FIELD(DCB, BaudRate, 4, 4),
    BRELK_FIELD(DCB, wReserved, 12, 2),
    BRELK_FIELD(DCB, XonLim, 14, 2),
    BRELK_FIELD(DCB, XoffLim, 16, 2),
    BRELK_FIELD(DCB, ByteSize, 18, 1),
    BRELK_FIELD(DCB, Parity, 19, 1),
    BRELK_FIELD(DCB, StopBits, 20, 1),
    BRELK_FIELD(DCB, XonChar, 21, 1),
    BRELK_FIELD(DCB, XoffChar, 22, 1),
    BRELK_FIELD(DCB, ErrorChar, 23, 1),
    BRELK_FIELD(DCB, EofChar, 24, 1),
    BRELK_FIELD(DCB, EvtChar, 25, 1),
    BRELK_FIELD(DCB, wReserved1, 26, 2),

    BRELK_FIELD(COMMTIMEOUTS, ReadIntervalTimeout, 0, 4),
    BRELK_FIELD(COMMTIMEOUTS, ReadTotalTimeoutMultiplier, 4, 4),
    BRELK_FIELD(COMMTIMEOUTS, ReadTotalTimeoutConstant, 8, 4),
    BRELK_FIELD(COMMTIMEOUTS, WriteTotalTimeoutMultiplier, 12, 4),
    BRELK_FIELD(COMMTIMEOUTS, WriteTotalTimeoutConstant, 16, 4),

    BRELK_FIELD(NLED_SETTINGS_INFO, LedNum, 0, 4),
    BRELK_FIELD(NLED_SETTINGS_INFO, OffOnBlink, 4, 4),
    BRELK_FIELD(NLED_SETTINGS_INFO, TotalCycleTime, 8, 4),
    BRELK_FIELD(NLED_SETTINGS_INFO, OnTime, 12, 4),
    BRELK_FIELD(NLED_SETTINGS_INFO, OffTime, 16, 4),
    BRELK_FIELD(NLED_SETTINGS_INFO, MetaCycleOn, 20, 4),
    BRELK_FIELD(NLED_SETTINGS_INFO, MetaCycleOff, 24, 4),

    BRELK_FIELD(WAVEFORMATEX, wFormatTag, 0, 2),
    BRELK_FIELD(WAVEFORMATEX, nChannels, 2, 2),
    BRELK_FIELD(WAVEFORMATEX, nSamplesPerSec, 4, 4),
    BRELK_FIELD(WAVEFORMATEX, nAvgBytesPerSec, 8, 4),
    BRELK_FIELD(WAVEFORMATEX, nBlockAlign, 12, 2),
    BRELK_FIELD(WAVEFORMATEX, wBitsPerSample, 14, 2),
    BRELK_FIELD(WAVEFORMATEX, cbSize, 16, 2),

    BRELK_FIELD(WAVEHDR, lpData, 0, 4),
    BRELK_FIELD(WAVEHDR, dwBufferLength, 4, 4),
    BRELK_FIELD(WAVEHDR, dwBytesRecorded, 8, 4),
    BRELK_FIELD(WAVEHDR, dwUser, 12, 4),
    BRELK_FIELD(WAVEHDR, dwFlags, 16, 4),
    BRELK_FIELD(WAVEHDR, dwLoops, 20, 4),
    BRELK_FIELD(WAVEHDR, lpNext, 24, 4),
    BRELK_FIELD(WAVEHDR, reserved, 28, 4),

    BRELK_FIELD(ws::in_addr, s_addr, 0, 4),
    BRELK_FIELD(ws::sockaddr_in, sin_family, 0, 2),
    BRELK_FIELD(ws::sockaddr_in, sin_port, 2, 2),
    BRELK_FIELD(ws::sockaddr_in, sin_addr, 4, 4),
    BRELK_FIELD(ws::sockaddr_in, sin_zero, 8, 8),

    BRELK_FIELD(ws::WSADATA, wVersion, 0, 2),
    BRELK_FIELD(ws::WSADATA, wHighVersion, 2, 2),
    BRELK_FIELD(ws::WSADATA, szDescription, 4, 257),
    BRELK_FIELD(ws::WSADATA, szSystemStatus, 261, 129),
    BRELK_FIELD(ws::WSADATA, iMaxSockets, 390, 2),
    BRELK_FIELD(ws::WSADATA, iMaxUdpDg, 392, 2),
    BRELK_FIELD(ws::WSADATA, lpVendorInfo, 396, 4),

    BRELK_FIELD(ws::tcp_keepalive, onoff, 0, 4),
    BRELK_FIELD(ws::tcp_keepalive, keepalivetime, 4, 4),
    BRELK_FIELD(ws::tcp_keepalive, keepaliveinterval, 8, 4),

    // No page of the platform gives these two: the offsets the display
    // drivers are known to fill.
    BRELK_FIELD(RawFrameBufferInfo, wFormat, 0, 2),
    BRELK_FIELD(RawFrameBufferInfo, wBPP, 2, 2),
    BRELK_FIELD(RawFrameBufferInfo, pFramePointer, 4, 4),
    BRELK_FIELD(RawFrameBufferInfo, cxStride, 8, 4),
    BRELK_FIELD(RawFrameBufferInfo, cyStride, 12, 4),
    BRELK_FIELD(RawFrameBufferInfo, cxPixels, 16, 4),
    BRELK_FIELD(RawFrameBufferInfo, cyPixels, 20, 4),
    BRELK_FIELD(GXDeviceInfo, idVersion, 0, 4),
    BRELK_FIELD(GXDeviceInfo, pvFrameBuffer, 4, 4),
    BRELK_FIELD(GXDeviceInfo, cbStride, 8, 4),
    BRELK_FIELD(GXDeviceInfo, cxWidth, 12, 4),
    BRELK_FIELD(GXDeviceInfo, cyHeight, 16, 4),
    BRELK_FIELD(GXDeviceInfo, cBPP, 20, 4),
    BRELK_FIELD(GXDeviceInfo, ffFormat, 24, 4),

    // The platform's winbase.h: the device's locks are made of these.
    BRELK_FIELD(CRITICAL_SECTION, LockCount, 0, 4),
    BRELK_FIELD(CRITICAL_SECTION, OwnerThread, 4, 4),
    BRELK_FIELD(CRITICAL_SECTION, hCrit, 8, 4),
    BRELK_FIELD(CRITICAL_SECTION, needtrap, 12, 4),
    BRELK_FIELD(CRITICAL_SECTION, dwContentions, 16, 4),
};

// Totals and alignments, which also cover parts without a field entry. GXDeviceInfo's listed
// fields end at 28, so the other 104 of its 132 bytes are held by the total alone.
// RawFrameBufferInfo must have alignment 1 although it contains 4-byte fields; its size is the
// plain sum, 2 + 2 + 5 * 4 = 24. CEDEVICE_POWER_STATE has no fields to list, and its entry fails
// if the type takes fewer than 4 bytes.
inline constexpr Record kRecords[] = {
    BRELK_RECORD(OSVERSIONINFOW, 276, 4),
    BRELK_RECORD(SYSTEM_INFO, 36, 4),
    BRELK_RECORD(MEMORYSTATUS, 32, 4),
    BRELK_RECORD(STORE_INFORMATION, 8, 4),
    BRELK_RECORD(SYSTEM_POWER_STATUS_EX2, 56, 4),
    BRELK_RECORD(SYSTEMTIME, 16, 2),
    BRELK_RECORD(FILETIME, 8, 4),
    BRELK_RECORD(PROCESSENTRY32, 564, 4),
    BRELK_RECORD(MODULEENTRY32, 1076, 4),
    BRELK_RECORD(DCB, 28, 4),
    BRELK_RECORD(COMMTIMEOUTS, 20, 4),
    BRELK_RECORD(NLED_SETTINGS_INFO, 28, 4),
    BRELK_RECORD(CEDEVICE_POWER_STATE, 4, 4),
    // Natural alignment: 18 bytes of fields, 20 with the tail.
    BRELK_RECORD(WAVEFORMATEX, 20, 4),
    BRELK_RECORD(WAVEHDR, 32, 4),
    BRELK_RECORD(ws::in_addr, 4, 4),
    BRELK_RECORD(ws::sockaddr_in, 16, 4),
    BRELK_RECORD(ws::WSADATA, 400, 4),
    BRELK_RECORD(ws::tcp_keepalive, 12, 4),
    BRELK_RECORD(RawFrameBufferInfo, 24, 1),
    BRELK_RECORD(GXDeviceInfo, 132, 4),
    BRELK_RECORD(CRITICAL_SECTION, 20, 4),
};

#undef BRELK_FIELD
#undef BRELK_RECORD

// --- The shape of the calls ---------------------------------------------------
// The platform's compiler passes 64-bit values aligned to 4 bytes only and
// returns every structure through a hidden pointer; ours aligns 64-bit
// values in register pairs and returns small structures in r0. No call may
// depend on either, and wide text crosses as char16_t, never wchar_t.
// Integers as wide as a pointer (handles, WPARAM, LPARAM) are 32 bits on the
// handheld: its compile, where a 64-bit integer is wider than a pointer, is
// the strict one.

template <class T> constexpr bool isWideChar() {
    using U = std::remove_cv_t<std::remove_pointer_t<std::remove_cv_t<T>>>;
    // U is T without its own const, without one level of pointer, and without the const of what it
    // points to. So const wchar_t* const ends as wchar_t and is caught, just like a wchar_t passed
    // by value, while const char16_t* ends as char16_t, which is a distinct type even where both
    // are 2 bytes wide.
    return std::is_same_v<U, wchar_t>;
}

// Enums go first because is_integral is false for them, so the integer test further down would let
// one of any size through. They must be exactly 4 bytes. For other types the limit is the size of
// a pointer: an 8-byte integer fails on the handheld, where 8 > 4, but passes on a 64-bit host. A
// structure by value is accepted up to 4 bytes, since it then fills a single word. Pointers to
// larger types pass, as only the pointer travels.
template <class T> constexpr bool safeArgument() {
    if constexpr (std::is_enum_v<T>)
        return sizeof(T) == 4;
    else
        return !isWideChar<T>() && !std::is_floating_point_v<T> &&
               !(std::is_integral_v<T> && sizeof(T) > sizeof(void*)) &&
               !(std::is_class_v<T> && sizeof(T) > 4);
}

// Stricter than the rule for arguments: a structure of 4 bytes may be passed but not returned. The
// void case needs its own branch, because sizeof cannot be applied to void; with if constexpr the
// other branch is not instantiated for it.
template <class T> constexpr bool safeResult() {
    if constexpr (std::is_void_v<T>)
        return true;
    else
        return !std::is_class_v<T> && safeArgument<T>();
}

// Declared but not defined on purpose of the check: a type that fits neither specialization below,
// such as a function with a C variable argument list, stops the build instead of slipping through
// unjudged.
template <class F> struct Shape;
template <class R, class... A> struct Shape<R (*)(A...)> {
    // The fold joins the verdicts with &&, so a single bad argument makes the whole call unsafe.
    // For void f(uint32_t, const wchar_t*) the result and the first argument pass, the second does
    // not, and safe is false.
    static constexpr bool safe = safeResult<R>() && (safeArgument<A>() && ...);
};
// Chosen over the one above for functions without arguments, as it is the more specialized match.
// Only the result is left to judge.
template <class R> struct Shape<R (*)()> { static constexpr bool safe = safeResult<R>(); };

struct Call {
    const char* name;
    // A plain bool, so the reason is not kept; to find it, apply safeArgument and safeResult to
    // the types in the named function's declaration.
    bool safe;
};

// Takes the address only inside decltype, so the function is neither called nor needed by the
// linker on account of this table. The name must not be overloaded, or &f would have no single
// type. Calling conventions and parameter names play no part in the verdict.
#define BRELK_CALL(f)                                                                              \
    Call {                                                                                         \
#f, Shape < decltype(&f)> ::safe                                                           \
    }
// For names that are already function pointer types, so there is no address to take. The type goes
// to Shape as it is.
#define BRELK_CALLBACK(t)                                                                          \
    Call {                                                                                         \
#t, Shape < t> ::safe                                                                      \
    }

// The direction of a call does not matter to the rules, so the two callback types and WinMain,
// which the platform calls in the program, stand beside the functions the program calls. Changing
// a parameter's type in the platform header changes the verdict here at the next build, with no
// edit to this table; adding or renaming a function does need one.
inline constexpr Call kCalls[] = {
    BRELK_CALL(VirtualAlloc),
    BRELK_CALL(VirtualCopy),
    BRELK_CALL(VirtualFree),
    BRELK_CALL(AllocPhysMem),
    BRELK_CALL(FreePhysMem),
    BRELK_CALL(ForcePageout),
    BRELK_CALL(SetKMode),
    BRELK_CALL(SetProcPermissions),
    BRELK_CALL(GetCurrentPermissions),
    BRELK_CALL(GetVersionExW),
    BRELK_CALL(GetSystemInfo),
    BRELK_CALL(SystemParametersInfoW),
    BRELK_CALL(GlobalMemoryStatus),
    BRELK_CALL(GetStoreInformation),
    BRELK_CALL(GetSystemPowerStatusEx2),
    BRELK_CALL(GetSystemTime),
    BRELK_CALL(SystemTimeToFileTime),
    BRELK_CALL(GetTickCount),
    BRELK_CALL(Sleep),
    BRELK_CALL(SleepTillTick),
    BRELK_CALL(CreateThread),
    BRELK_CALL(CloseHandle),
    BRELK_CALL(SetThreadPriority),
    BRELK_CALL(InitializeCriticalSection),
    BRELK_CALL(DeleteCriticalSection),
    BRELK_CALL(EnterCriticalSection),
    BRELK_CALL(TryEnterCriticalSection),
    BRELK_CALL(LeaveCriticalSection),
    BRELK_CALL(CreateEventW),
    BRELK_CALL(EventModify),
    BRELK_CALL(WaitForSingleObject),
    BRELK_CALL(TlsAlloc),
    BRELK_CALL(TlsGetValue),
    BRELK_CALL(TlsSetValue),
    BRELK_CALL(GetLastError),
    BRELK_CALL(LocalAlloc),
    BRELK_CALL(LocalFree),
    BRELK_CALL(GetModuleFileNameW),
    BRELK_CALL(OutputDebugStringW),
    BRELK_CALL(WideCharToMultiByte),
    BRELK_CALL(MultiByteToWideChar),
    BRELK_CALL(PlatformConsolePort),
    BRELK_CALL(OpenProcess),
    BRELK_CALL(TerminateProcess),
    BRELK_CALL(GetCurrentProcessId),
    BRELK_CALL(GetSystemMemoryDivision),
    BRELK_CALL(SetSystemMemoryDivision),
    BRELK_CALL(LockPages),
    BRELK_CALL(UnlockPages),
    BRELK_CALL(GetKPhys),
    BRELK_CALL(GiveKPhys),
    BRELK_CALL(CreateToolhelp32Snapshot),
    BRELK_CALL(Process32First),
    BRELK_CALL(Process32Next),
    BRELK_CALL(Module32First),
    BRELK_CALL(Module32Next),
    BRELK_CALL(CloseToolhelp32Snapshot),
    BRELK_CALL(CreateFileW),
    BRELK_CALL(ReadFile),
    BRELK_CALL(WriteFile),
    BRELK_CALL(SetFilePointer),
    BRELK_CALL(GetFileAttributesW),
    BRELK_CALL(GetCommState),
    BRELK_CALL(SetCommState),
    BRELK_CALL(EscapeCommFunction),
    BRELK_CALL(GetCommTimeouts),
    BRELK_CALL(SetCommTimeouts),
    BRELK_CALL(SetCommMask),
    BRELK_CALL(PurgeComm),
    BRELK_CALL(NLedSetDevice),
    BRELK_CALL(SetPowerRequirement),
    BRELK_CALL(ReleasePowerRequirement),
    BRELK_CALL(GetDC),
    BRELK_CALL(ReleaseDC),
    BRELK_CALL(ExtEscape),
    BRELK_CALL(waveInGetNumDevs),
    BRELK_CALL(waveOutGetNumDevs),
    BRELK_CALL(waveOutOpen),
    BRELK_CALL(waveOutPrepareHeader),
    BRELK_CALL(waveOutWrite),
    BRELK_CALL(waveOutUnprepareHeader),
    BRELK_CALL(waveOutReset),
    BRELK_CALL(waveOutClose),
    BRELK_CALL(MessageBoxW),
    BRELK_CALL(FindResourceW),
    BRELK_CALL(LoadResource),
    BRELK_CALL(SizeofResource),
    BRELK_CALL(ResourceDeviceAddress),
    BRELK_CALL(DialogBoxIndirectParamW),
    BRELK_CALL(CreateDialogIndirectParamW),
    BRELK_CALL(EndDialog),
    BRELK_CALL(DestroyWindow),
    BRELK_CALL(GetDlgItem),
    BRELK_CALL(SetWindowTextW),
    BRELK_CALL(GetWindowTextW),
    BRELK_CALL(GetWindowTextLengthW),
    BRELK_CALL(ShowWindow),
    BRELK_CALL(SendMessageW),
    BRELK_CALL(ShowCursor),
    BRELK_CALL(GetCursor),
    BRELK_CALL(SetCursor),
    BRELK_CALL(LoadCursorW),
    BRELK_CALL(ws::WSAStartup),
    BRELK_CALL(ws::WSACleanup),
    BRELK_CALL(ws::socket),
    BRELK_CALL(ws::bind),
    BRELK_CALL(ws::listen),
    BRELK_CALL(ws::accept),
    BRELK_CALL(ws::closesocket),
    BRELK_CALL(ws::send),
    BRELK_CALL(ws::recv),
    BRELK_CALL(ws::setsockopt),
    BRELK_CALL(ws::shutdown),
    BRELK_CALL(ws::WSAIoctl),
    BRELK_CALL(ws::WSAGetLastError),
    BRELK_CALL(ws::htons),
    BRELK_CALL(ws::ntohs),
    BRELK_CALL(ws::inet_addr),
    BRELK_CALL(ws::inet_ntoa),
    BRELK_CALLBACK(DLGPROC),
    BRELK_CALLBACK(LPTHREAD_START_ROUTINE),
    BRELK_CALL(WinMain),
};

#undef BRELK_CALL
#undef BRELK_CALLBACK

// Being constexpr, it can stand in a static_assert as well as in a test at run time. It stops at
// the first mismatch and does not say which entry it was; a caller that wants the name has to walk
// kFields itself. Both numbers must agree, since a field can start in the right place and still
// have the wrong width.
constexpr bool allFieldsMatch() {
    for (const Field& f : kFields)
        if (f.offset != f.wantOffset || f.size != f.wantSize) return false;
    return true;
}

// Size and alignment are compared separately because one can be right without the other: a packed
// record of 24 bytes and a naturally aligned one can have the same size, yet behave differently
// inside another structure.
constexpr bool allRecordsMatch() {
    for (const Record& r : kRecords)
        if (r.size != r.wantSize || r.align != r.wantAlign) return false;
    return true;
}

// One unsafe entry is enough for false. The answer belongs to the build that asks, because the
// limit for integers follows that build's pointer size; true on a 64-bit host does not imply true
// on the handheld.
constexpr bool allCallsSafe() {
    for (const Call& c : kCalls)
        if (!c.safe) return false;
    return true;
}

} // namespace records
