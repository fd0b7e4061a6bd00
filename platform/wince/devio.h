// Windows CE device files and drivers (COREDLL): device files opened by name
// ("COM6:"), the serial port calls, notification LEDs and device power
// requirements.
#pragma once

#include "platform/wince/types.h"

// --- Device files ---------------------------------------------------------------
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;

// Opens a device file (a name such as "COM6:", the device's prefix, index
// and colon). INVALID_HANDLE_VALUE when the device does not exist or is open
// already without sharing. Close with CloseHandle.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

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
enum CEDEVICE_POWER_STATE : int32_t { PwrDeviceUnspecified = -1, D0 = 0, D1, D2, D3, D4 };
constexpr DWORD POWER_NAME = 0x00000001;
// Holds the named device at least at the given state until released; null
// when the device has no power-managed driver.
HANDLE SetPowerRequirement(LPCWSTR device, CEDEVICE_POWER_STATE state, DWORD deviceFlags,
                           LPCWSTR systemState, DWORD stateFlags);
DWORD ReleasePowerRequirement(HANDLE requirement);
