// Windows CE device files and drivers (COREDLL): device files opened by name
// ("COM6:"), the serial port calls, notification LEDs and device power
// requirements.
#pragma once

#include "platform/wince/types.h"

// --- Device files and files -------------------------------------------------------
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Opens a device file (a name such as "COM6:", the device's prefix, index
// and colon) or a file of the object store (a path from its root, "\"
// between the folders). INVALID_HANDLE_VALUE when the device or file does
// not exist or is open already without sharing. Close with CloseHandle.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// The device's own C library (its file streams) is built on these; the
// program uses the streams (platform/crt.h).
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped);
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
// The new position (its low word when high is given), INVALID_SET_FILE_POINTER
// on failure.
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
DWORD GetFileAttributesW(LPCWSTR name);

// GetLastError codes of the file calls.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_PROTECT = 19;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_DISK_FULL = 39;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;

// --- Serial ports ---------------------------------------------------------------
constexpr BYTE NOPARITY = 0;
constexpr BYTE ONESTOPBIT = 0;

struct DCB {
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
};
static_assert(sizeof(DCB) == 28);

struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};
static_assert(sizeof(COMMTIMEOUTS) == 20);

constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;

// Each fails on a handle that is no open serial port.
BOOL GetCommState(HANDLE port, DCB* dcb);
BOOL SetCommState(HANDLE port, const DCB* dcb);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);
BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts);
BOOL SetCommMask(HANDLE port, DWORD eventMask);
BOOL PurgeComm(HANDLE port, DWORD flags);

// --- Notification LEDs ------------------------------------------------------------
constexpr UINT NLED_SETTINGS_INFO_ID = 2;

// OffOnBlink: 0 off, 1 on, 2 blinking. The times are in microseconds; a
// driver given 0 for a blink time uses its own pattern.
struct NLED_SETTINGS_INFO {
    UINT LedNum;
    int32_t OffOnBlink;
    int32_t TotalCycleTime;
    int32_t OnTime;
    int32_t OffTime;
    int32_t MetaCycleOn;
    int32_t MetaCycleOff;
};
static_assert(sizeof(NLED_SETTINGS_INFO) == 28);
// FALSE when the driver has no such LED, or there is no LED driver.
BOOL NLedSetDevice(UINT infoId, void* info);

// --- Device power requirements ------------------------------------------------------
enum CEDEVICE_POWER_STATE : int32_t {
    PwrDeviceUnspecified = -1,
    D0 = 0,
    D1,
    D2,
    D3,
    D4,
    PwrDeviceMaximum
};
static_assert(sizeof(CEDEVICE_POWER_STATE) == 4);
constexpr DWORD POWER_NAME = 0x00000001;
// Holds the named device at least at the given state until released; null
// when the device has no power-managed driver.
HANDLE SetPowerRequirement(LPCWSTR device, CEDEVICE_POWER_STATE state, DWORD deviceFlags,
                           LPCWSTR systemState, DWORD stateFlags);
DWORD ReleasePowerRequirement(HANDLE requirement);
