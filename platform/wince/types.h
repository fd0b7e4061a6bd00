// Windows CE base types and constants, declared from what the program needs.
//
// Device addresses (what VirtualAlloc returns, pointers inside records the
// kernel fills in) are 32-bit numbers (DWORD), as on the 32-bit device.
// Handles and buffers the program owns are ordinary host objects.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using WCHAR = char16_t;
using LPWSTR = char16_t*;
using LPCWSTR = const char16_t*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = const void*;
struct HDC__;
using HDC = HDC__*;
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
using HANDLE = void*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(intptr_t(-1));

#define WINAPI
#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPCWSTR>(uintptr_t(uint16_t(i))))
#define LOWORD(l) (uint16_t(uintptr_t(l) & 0xFFFF))
#define HIWORD(l) (uint16_t((uintptr_t(l) >> 16) & 0xFFFF))
