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

// --- The kernel's data page -------------------------------------------------------
// Readable by every process: UserKInfo is an array of 32-bit words at
// PUserKData + KINFO_OFFSET (device addresses).
constexpr DWORD PUserKData = 0xFFFFC800;
constexpr DWORD KINFO_OFFSET = 0x300;
constexpr DWORD KINX_PAGESIZE = 1;  // the system's page size
constexpr DWORD KINX_PFN_SHIFT = 2; // page frame number << this = physical address
constexpr DWORD UserKInfoAddress(DWORD index) {
    return PUserKData + KINFO_OFFSET + 4 * index;
}

// --- Pages of physical memory ---------------------------------------------------
constexpr int LOCKFLAG_WRITE = 0x1;
constexpr int LOCKFLAG_QUERY_ONLY = 0x2; // only whether the pages are there; nothing locked
constexpr int LOCKFLAG_READ = 0x4;
// Locks the committed pages of [address, address + size) in memory; when
// pageArray (a device address) is not 0, one 32-bit word per page receives
// the page's frame number, in increasing order of address (the frames need
// not be contiguous). The physical address is the frame number shifted left
// by UserKInfo[KINX_PFN_SHIFT].
BOOL LockPages(DWORD address, DWORD size, DWORD pageArray, int options);
BOOL UnlockPages(DWORD address, DWORD size);
// Takes count pages out of the kernel's free pool; their physical addresses
// go to the 32-bit words at pageArray (a device address). All or nothing.
BOOL GetKPhys(DWORD pageArray, ULONG count);
// Returns count pages taken with GetKPhys (their addresses at pageArray).
BOOL GiveKPhys(DWORD pageArray, ULONG count);
