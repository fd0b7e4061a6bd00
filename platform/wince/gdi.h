// Windows CE display driver escapes.
#pragma once

#include "platform/wince/types.h"

// Asks the display driver where its frame buffer lies and how it is laid out: ExtEscape takes one
// of these codes with a DC from GetDC and fills the matching record.
constexpr int GETGXINFO = 0x00020000;
constexpr int GETRAWFRAMEBUFFER = 0x00020001;

#pragma pack(push, 1)
struct RawFrameBufferInfo {
    WORD wFormat;
    WORD wBPP;
    DWORD pFramePointer; // device address
    int32_t cxStride;
    int32_t cyStride;
    int32_t cxPixels;
    int32_t cyPixels;
};
#pragma pack(pop)
static_assert(sizeof(RawFrameBufferInfo) == 24);

struct GXDeviceInfo {
    DWORD idVersion;
    DWORD pvFrameBuffer; // device address
    DWORD cbStride;
    DWORD cxWidth;
    DWORD cyHeight;
    DWORD cBPP;
    DWORD ffFormat;
    // The seven DWORDs above take 28 bytes, so 104 more bring the record to 132.
    BYTE rest[132 - 28];
};
static_assert(sizeof(GXDeviceInfo) == 132);

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int ExtEscape(HDC dc, int escape, int inSize, const char* in, int outSize, char* out);
