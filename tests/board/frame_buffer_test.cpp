// The display driver's two descriptions of the frame buffer: the query, the
// geometry taken from it, and the FB1/FB0 lines.
#include <gtest/gtest.h>

#include "board/frame_buffer.h"
#include "memory/translate.h"
#include "tests/boot/test_machine.h"

namespace {

// Follows the frame buffer from the driver query to the geometry chosen from it and the printed
// lines. A query carries two records, raw and gx, each with its own answered flag, and the
// geometry comes from raw when both have answered. The first two tests fill the records by hand;
// the last two boot a handheld, with and without a screen, and ask its driver.
TEST(FrameBuffer, GeometryFromTheRawRecordFirst) {
    FrameBufferQuery q;
    q.raw.pFramePointer = 0x1000;
    q.raw.cxPixels = 240;
    q.raw.cyPixels = 320;
    q.raw.wBPP = 16;
    q.gx.pvFrameBuffer = 0x2000;
    q.gx.cxWidth = 640;
    q.gx.cyHeight = 480;
    q.gx.cBPP = 8;
    // Both records are filled, yet there is no geometry: the flags decide, not the contents.
    EXPECT_EQ(frameBufferGeometry(q), std::nullopt);
    q.gxAnswered = true;
    EXPECT_EQ(frameBufferGeometry(q), (FrameBufferGeometry{0x2000, 640, 480, 8}));
    q.rawAnswered = true;
    EXPECT_EQ(frameBufferGeometry(q), (FrameBufferGeometry{0x1000, 240, 320, 16}));
}

TEST(FrameBuffer, Lines) {
    // The 2 and the 480 are printed behind the slashes, as x=240/2 and y=320/480. The gx record
    // has only cbStride, so its line shows 480 behind both.
    RawFrameBufferInfo raw{1, 16, 0x0C410000, 2, 480, 240, 320};
    EXPECT_EQ(rawFrameBufferLine(raw, 0xA3C00000),
              "FB1: form=1 bpp=16 fbaddr=0C410000/A3C00000 x=240/2 y=320/480");
    GXDeviceInfo gx{};
    gx.pvFrameBuffer = 0x0C410000;
    gx.cbStride = 480;
    gx.cxWidth = 240;
    gx.cyHeight = 320;
    gx.cBPP = 16;
    gx.ffFormat = 160;
    EXPECT_EQ(gxFrameBufferLine(gx, 0xFFFFFFFF),
              "FB0: form=160 bpp=16 fbaddr=0C410000/FFFFFFFF x=240/480 y=320/480");
    EXPECT_EQ(rawFrameBufferLine(RawFrameBufferInfo{}, 0),
              "FB1: form=0 bpp=0 fbaddr=00000000/00000000 x=0/0 y=0/0");
}

TEST(FrameBuffer, QueryAsksBothEscapes) {
    auto machine = testmachine::makeHandheld("hw6515");
    const FrameBufferQuery q = queryFrameBufferDriver();
    EXPECT_TRUE(q.rawAnswered);
    EXPECT_TRUE(q.gxAnswered);
    EXPECT_EQ(q.gx.idVersion, 100u);
    const uint32_t fb = q.raw.pFramePointer;
    EXPECT_EQ(frameBufferGeometry(q), (FrameBufferGeometry{fb, 240, 240, 16}));
    EXPECT_EQ(q.gx.pvFrameBuffer, fb);
    // The driver hands out a virtual address; the physical one has to come from a translation.
    EXPECT_EQ(virtToPhys(fb), 0xA3C00000u);
}

TEST(FrameBuffer, QueryWithoutScreenAnswersNothing) {
    testsupport::ProfileFile profile("hw6515", [](nlohmann::json& p) { p.erase("screen"); });
    auto machine = testmachine::makeHandheld(profile.path(), false);
    const FrameBufferQuery q = queryFrameBufferDriver();
    EXPECT_FALSE(q.rawAnswered);
    EXPECT_FALSE(q.gxAnswered);
    EXPECT_EQ(frameBufferGeometry(q), std::nullopt);
    EXPECT_EQ(q.raw.pFramePointer, 0u);
}

} // namespace
