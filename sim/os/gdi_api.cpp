// Display driver escapes (platform/wince/gdi.h) of the simulated handheld: the
// screen's device context and the two frame buffer queries.
#include <cstring>

#include "platform/wince/gdi.h"
#include "sim/handheld.h"
#include "sim/os/kernel.h"
#include "sim/profile.h"

namespace {

// The one device context there is: the screen's.
struct ScreenDc {
    int unused;
};
ScreenDc screenDc{0};

// The handle is the address of a static object: never null, the same on each call, and compared by
// the functions below to recognise the screen.
HDC screen() {
    return reinterpret_cast<HDC>(&screenDc);
}

struct Geometry {
    uint32_t width, height, bpp, format, address;
};

// Fails without a "screen" object, a frame buffer address or a nonzero size and depth. On failure
// g may be partly filled, so callers return without using it.
bool geometry(sim::Handheld& m, Geometry& g) {
    auto it = m.profile().find("screen");
    if (it == m.profile().end() || !it->is_object()) return false;
    g.width = sim::u32(*it, "width", 0);
    g.height = sim::u32(*it, "height", 0);
    g.bpp = sim::u32(*it, "bpp", 16);
    g.format = sim::u32(*it, "format", 1);
    g.address = m.kernel().frameBufferAddress();
    return g.address != 0 && g.width && g.height && g.bpp;
}

// The game API's description of the pixel format.
uint32_t gxFormat(sim::Handheld& m, const Geometry& g) {
    // ExtEscape calls this only after geometry() has succeeded, so "screen" is known to be an
    // object.
    const nlohmann::json& s = m.profile()["screen"];
    // A value in the profile wins over the derived one. Without it, format 1 gives 0x20 | 0x80 =
    // 0xA0.
    if (s.contains("gxFormat")) return sim::u32(s["gxFormat"]);
    constexpr uint32_t kfPalette = 0x10, kfDirect = 0x20, kfDirect555 = 0x40, kfDirect565 = 0x80;
    switch (g.format) {
    case 0: return kfPalette;
    case 1: return kfDirect | kfDirect565;
    case 2: return kfDirect | kfDirect555;
    default: return kfDirect;
    }
}

} // namespace

HDC GetDC(HWND window) {
    return sim::Handheld::current() ? screen() : nullptr;
}

int ReleaseDC(HWND window, HDC dc) {
    return dc == screen() ? 1 : 0;
}

int ExtEscape(HDC dc, int escape, int inSize, const char* in, int outSize, char* out) {
    sim::Handheld* m = sim::Handheld::current();
    if (!m || dc != screen() || !out) return 0;
    Geometry g;
    switch (escape) {
    case GETRAWFRAMEBUFFER: {
        if (outSize < int(sizeof(RawFrameBufferInfo)) || !geometry(*m, g)) return 0;
        RawFrameBufferInfo info{};
        info.wFormat = WORD(g.format);
        info.wBPP = WORD(g.bpp);
        info.pFramePointer = g.address;
        // Strides are in bytes: cxStride from pixel to pixel, cyStride from row to row. A 240
        // pixel wide screen at 16 bpp gives 2 and 480.
        info.cxStride = int32_t(g.bpp / 8);
        info.cyStride = int32_t(g.width * g.bpp / 8);
        info.cxPixels = int32_t(g.width);
        info.cyPixels = int32_t(g.height);
        std::memcpy(out, &info, sizeof info);
        return 1;
    }
    case GETGXINFO: {
        if (outSize < int(sizeof(GXDeviceInfo))) return 0;
        GXDeviceInfo info;
        // The buffer is input as well as output: the caller must have set idVersion to 100.
        // Copying the whole structure in first also preserves any field not assigned below, and
        // memcpy needs no alignment of the char buffer.
        std::memcpy(&info, out, sizeof info);
        if (info.idVersion != 100 || !geometry(*m, g)) return 0;
        info.pvFrameBuffer = g.address;
        info.cbStride = g.width * g.bpp / 8;
        info.cxWidth = g.width;
        info.cyHeight = g.height;
        info.cBPP = g.bpp;
        info.ffFormat = gxFormat(*m, g);
        std::memcpy(out, &info, sizeof info);
        return 1;
    }
    default: return 0;
    }
}
