/*
 * Asks the display driver for its frame buffer through two escapes and turns the answers into a
 * geometry or a printable line. The query records which escapes answered, and frameBufferGeometry
 * relies on those flags, not on the records' contents. The line functions test no flag, so an
 * unanswered record prints its initial values.
 */
#include "board/frame_buffer.h"

#include "output/format.h"

namespace {

constexpr DWORD kGxVersion = 100; // the record layout the query asks for

// Wraps each value in fmt::Arg so one array can carry mixed types; it needs at least one value,
// since the array cannot be empty.
template <class... A> std::string line(const char* format, const A&... a) {
    const fmt::Arg args[] = {fmt::Arg(a)...};
    return fmt::formatNarrow(format, args);
}

} // namespace

FrameBufferQuery queryFrameBufferDriver() {
    FrameBufferQuery q;
    q.gx.idVersion = kGxVersion;
    HDC dc = GetDC(nullptr);
    q.rawAnswered = ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof q.raw,
                              reinterpret_cast<char*>(&q.raw)) != 0;
    q.gxAnswered =
        ExtEscape(dc, GETGXINFO, 0, nullptr, sizeof q.gx, reinterpret_cast<char*>(&q.gx)) != 0;
    ReleaseDC(nullptr, dc);
    return q;
}

std::optional<FrameBufferGeometry> frameBufferGeometry(const FrameBufferQuery& q) {
    // The raw record wins even when both escapes answered.
    if (q.rawAnswered)
        return FrameBufferGeometry{q.raw.pFramePointer, uint32_t(q.raw.cxPixels),
                                   uint32_t(q.raw.cyPixels), q.raw.wBPP};
    if (q.gxAnswered)
        return FrameBufferGeometry{q.gx.pvFrameBuffer, q.gx.cxWidth, q.gx.cyHeight, q.gx.cBPP};
    return std::nullopt;
}

std::string rawFrameBufferLine(const RawFrameBufferInfo& raw, uint32_t phys) {
    return line("FB1: form=%d bpp=%d fbaddr=%08X/%08X x=%d/%d y=%d/%d", raw.wFormat, raw.wBPP,
                raw.pFramePointer, phys, raw.cxPixels, raw.cxStride, raw.cyPixels, raw.cyStride);
}

std::string gxFrameBufferLine(const GXDeviceInfo& gx, uint32_t phys) {
    return line("FB0: form=%d bpp=%d fbaddr=%08X/%08X x=%d/%d y=%d/%d", gx.ffFormat, gx.cBPP,
                gx.pvFrameBuffer, phys, gx.cxWidth, gx.cbStride, gx.cyHeight, gx.cbStride);
}
