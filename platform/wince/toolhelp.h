// Windows CE tool-help library (TOOLHELP): snapshots of the processes and
// modules the kernel knows.
#pragma once

#include "platform/wince/types.h"

constexpr DWORD TH32CS_SNAPHEAPLIST = 0x01;
constexpr DWORD TH32CS_SNAPPROCESS = 0x02;
constexpr DWORD TH32CS_SNAPTHREAD = 0x04;
constexpr DWORD TH32CS_SNAPMODULE = 0x08;

struct PROCESSENTRY32 {
    DWORD dwSize; // set to sizeof(PROCESSENTRY32) before the first call
    DWORD cntUsage;
    DWORD th32ProcessID;
    DWORD th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[260];
    DWORD th32MemoryBase; // device address of the process's slot
    DWORD th32AccessKey;  // the process's permission bit
};
static_assert(sizeof(PROCESSENTRY32) == 564);

struct MODULEENTRY32 {
    DWORD dwSize; // set to sizeof(MODULEENTRY32) before the first call
    DWORD th32ModuleID;
    DWORD th32ProcessID;
    DWORD GlblcntUsage;
    DWORD ProccntUsage;
    DWORD modBaseAddr; // device address
    DWORD modBaseSize;
    DWORD hModule;
    WCHAR szModule[260];
    WCHAR szExePath[260];
    DWORD dwFlags;
};
static_assert(sizeof(MODULEENTRY32) == 1076);

// INVALID_HANDLE_VALUE on failure. processId 0: the calling process.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first / next entry of the snapshot; FALSE at the end, or when the
// record's size field is too small or the snapshot holds no such entries.
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry);
BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry);
BOOL CloseToolhelp32Snapshot(HANDLE snapshot);
