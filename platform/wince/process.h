// Windows CE core services (COREDLL) for processes, the memory division
// between object store and program memory, and pages of physical memory.
#pragma once

#include "platform/wince/types.h"

// --- Processes ------------------------------------------------------------------
// On Windows CE a process identifier is also a handle to the process.
// OpenProcess gives that handle (null when there is no such process); the
// caller closes it with CloseHandle.
HANDLE OpenProcess(DWORD access, BOOL inheritHandle, DWORD processId);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetCurrentProcessId();

// --- Memory division ------------------------------------------------------------
BOOL GetSystemMemoryDivision(DWORD* storePages, DWORD* ramPages, DWORD* pageSize);
// Results of SetSystemMemoryDivision.
constexpr DWORD SYSMEM_CHANGED = 0;
constexpr DWORD SYSMEM_MUSTREBOOT = 1;
constexpr DWORD SYSMEM_REBOOTPENDING = 2;
constexpr DWORD SYSMEM_FAILED = 3;
// Gives the object store storePages pages; the rest of RAM is program memory.
DWORD SetSystemMemoryDivision(DWORD storePages);

// --- Pages of physical memory ---------------------------------------------------
constexpr int LOCKFLAG_WRITE = 0x1;
constexpr int LOCKFLAG_QUERY_ONLY = 0x2;
constexpr int LOCKFLAG_READ = 0x4;
// Locks the committed pages of [address, address + size) in memory; when
// pageArray (a device address) is not 0, one 32-bit word per page receives
// the page's physical address.
BOOL LockPages(DWORD address, DWORD size, DWORD pageArray, int options);
BOOL UnlockPages(DWORD address, DWORD size);
// Takes count pages out of the kernel's free pool; their physical addresses
// go to the 32-bit words at pageArray (a device address). All or nothing.
BOOL GetKPhys(DWORD pageArray, ULONG count);
// Returns count pages taken with GetKPhys (their addresses at pageArray).
BOOL GiveKPhys(DWORD pageArray, ULONG count);
