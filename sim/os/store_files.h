// Files of the object store (the handheld's file system, one host folder)
// through the platform's file calls: CreateFileW of a path, ReadFile,
// WriteFile, SetFilePointer, FlushFileBuffers, GetFileAttributesW. The
// device build's C library streams are built on them.
#pragma once

#include "platform/wince/devio.h"

// The platform's file calls (as platform/wince/devio.h declares them on the
// device's side).
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* done, void* overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* done, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD moveMethod);
BOOL FlushFileBuffers(HANDLE file);
DWORD GetFileAttributesW(LPCWSTR name);

namespace sim {

// Whether name is a device file's ("COM6:": a prefix, an index, a colon).
bool isDeviceFileName(LPCWSTR name);
// CreateFileW of a file of the object store.
HANDLE openStoreFile(LPCWSTR name, DWORD access, DWORD creationDisposition);
// The calling thread's last error (GetLastError).
void setLastError(DWORD error);

} // namespace sim
