// The handheld's run-time support, shared by the files of device/: the
// operating system's own entry points that device/ wraps, the routines of
// start.S, the start-up lock and the threads' thread-local blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wince.h"

// The operating system's functions that the platform API of device/ wraps
// (to realign the stack where the system calls into the program): the
// platform's own names, imported from coredll.dll as the others are.
namespace os {
HANDLE CreateThread(void* attributes, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* threadId) __asm__("CreateThread");
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner,
                                DLGPROC procedure,
                                LPARAM initParam) __asm__("DialogBoxIndirectParamW");
HWND CreateDialogIndirectParamW(HINSTANCE instance, HGLOBAL dialogTemplate, HWND owner,
                                DLGPROC procedure,
                                LPARAM initParam) __asm__("CreateDialogIndirectParamW");
} // namespace os

extern "C" {

// start.S: where the system enters the program (the image's entry point) and
// starts its threads; each aligns the stack to 8 bytes, which is all the
// platform's compiler keeps, before the program's code runs.
DWORD deviceThreadEntry(LPVOID record);
// Eight dialog procedures for the system, each calling the entry of the same
// number in deviceDialogProcs on an 8-byte aligned stack.
extern const DLGPROC deviceDialogThunks[8];
extern DLGPROC deviceDialogProcs[8];

// start.S: the memory probes. Each makes one access and returns 0, or 1 when
// the access faulted: the system's exception dispatch finds the probe's
// handler through the image's function table (.pdata) and resumes at the
// probe's return.
uint32_t deviceProbeRead8(uint32_t va, uint8_t* value);
uint32_t deviceProbeRead16(uint32_t va, uint16_t* value);
uint32_t deviceProbeRead32(uint32_t va, uint32_t* value);
uint32_t deviceProbeWrite8(uint32_t va, uint32_t value);
uint32_t deviceProbeWrite16(uint32_t va, uint32_t value);
uint32_t deviceProbeWrite32(uint32_t va, uint32_t value);

// start.S: calls the routine at entry with words[0..3] in r0-r3 and the
// rest of the count words on the stack; count is at least 4.
uint32_t deviceArmCall(uint32_t entry, const uint32_t* words, uint32_t count);

// Called from start.S.
int deviceStart(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showMode);
DWORD deviceThreadMain(void* record);
void* deviceThreadPointer();
}

namespace device {

// The lock of the run-time support itself (atomic operations, static
// initialisation guards, the clock's wrap count), made first at start-up.
CRITICAL_SECTION& runtimeLock();

// Makes the run-time lock, the C library's locks and the thread-local slot;
// false when the system refuses one of them.
bool startRuntime();

// A thread's own block of thread-local variables, made from the template
// of the image, and its release.
void* newThreadBlock();
void freeThreadBlock(void* block);
// Makes block the calling thread's thread-local variables (null: none).
bool useThreadBlock(void* block);

// Allocation that never touches the C library's errno: for the times when
// the calling thread has no thread-local block yet.
void* rawAlloc(size_t bytes);
void rawFree(void* p);

} // namespace device
