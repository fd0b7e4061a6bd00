// The screen picture: what the LCD controller scans, decoded in the panel's
// own format, and the PNG written from it read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/screenshot.h"
#include "sim/harness/screen.h"
#include "sim/hw/bus.h"
#include "tests/sim/sim_test_util.h"
#include "tests/support/png_file.h"

namespace {

constexpr uint32_t LCD = 0x44000000, LCCR3 = LCD + 0x0C, FDADR0 = LCD + 0x200;
constexpr uint32_t FRAME = 0xA3C00000; // hw6515: 240 x 240, RGB565

using testsupport::readPng;

class Screen : public ::testing::Test {
  protected:
    void SetUp() override { machine_ = simtest::buildHandheld("hw6515"); }
    sim::Bus& bus() { return machine_->bus(); }
    std::unique_ptr<sim::Handheld> machine_;
    testsupport::TempDir dir_{"screenshot"};
};

TEST_F(Screen, Rgb565FrameIsDecodedAndWrittenAsPng) {
    // A few pixels of known colours: white, pure red, green, blue, and one
    // with every colour at its lowest non-zero level.
    struct Pixel {
        uint32_t x, y;
        uint16_t value;
        uint8_t r, g, b;
    };
    const std::vector<Pixel> pixels = {
        {0, 0, 0xFFFF, 255, 255, 255}, {1, 0, 0xF800, 255, 0, 0},   {239, 0, 0x07E0, 0, 255, 0},
        {0, 239, 0x001F, 0, 0, 255},   {239, 239, 0x0821, 8, 4, 8}, {120, 17, 0x0000, 0, 0, 0},
    };
    for (const Pixel& p : pixels)
        bus().write16(FRAME + (p.y * 240 + p.x) * 2, p.value);

    const sim::ScreenImage image = sim::captureScreen(*machine_);
    ASSERT_EQ(image.width, 240u);
    ASSERT_EQ(image.height, 240u);
    const std::string path = (dir_.path() / "screen.png").string();
    ASSERT_EQ(host::writePng(image, path), "");
    const testsupport::PngFile png = readPng(path);
    EXPECT_EQ(png.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png.bitDepth, 8);
    ASSERT_EQ(png.width, 240u);
    ASSERT_EQ(png.height, 240u);
    EXPECT_EQ(png.sbit.red, 5);
    EXPECT_EQ(png.sbit.green, 6);
    EXPECT_EQ(png.sbit.blue, 5);
    EXPECT_EQ(png.rgb, image.rgb);
    for (const Pixel& p : pixels) {
        const uint8_t* q = &png.rgb[(size_t(p.y) * 240 + p.x) * 3];
        EXPECT_EQ((std::vector<int>{q[0], q[1], q[2]}), (std::vector<int>{p.r, p.g, p.b}))
            << "pixel " << p.x << "," << p.y;
    }
}

TEST_F(Screen, OtherPixelFormatsFollowLccr3) {
    struct Case {
        unsigned field;         // LCCR3 BPP value
        uint32_t word;          // first word of the frame
        std::vector<int> first; // colour of pixel 0
        unsigned bits;          // significant bits recorded
    };
    const std::vector<Case> cases = {
        {3, 0x000080FF, {255, 255, 255}, 8}, // 8-bit palette index 0xFF: grey
        {2, 0x0000000F, {255, 255, 255}, 4}, // 4 bits: low nibble first
        {9, 0x00123456, {0x12, 0x34, 0x56}, 8},
        {6, 0x0003F000, {255, 0, 0}, 6}, // 18 bits in a word: red is bits 17:12
    };
    for (const Case& c : cases) {
        const uint32_t lccr3 = bus().read32(LCCR3) & ~(7u << 24 | 1u << 29);
        bus().write32(LCCR3, lccr3 | (c.field & 7) << 24 | (c.field >> 3) << 29);
        bus().write32(FRAME, c.word);
        const sim::ScreenImage image = sim::captureScreen(*machine_);
        EXPECT_EQ((std::vector<int>{image.rgb[0], image.rgb[1], image.rgb[2]}), c.first)
            << "BPP field " << c.field;
        EXPECT_EQ(image.redBits, c.bits) << "BPP field " << c.field;
    }
}

TEST_F(Screen, NothingToScanIsAReasonNotACrash) {
    bus().write32(LCD, 0); // controller off: FDADR0 keeps what is written
    bus().write32(FDADR0, 0);
    EXPECT_EQ(host::saveScreenshot(*machine_, (dir_.path() / "a.png").string()),
              "the LCD controller has no frame descriptor");
    bus().write32(FDADR0, 0x48000000);
    EXPECT_EQ(host::saveScreenshot(*machine_, (dir_.path() / "a.png").string()),
              "the LCD frame descriptor 0x48000000 is not in RAM");
    const std::string missing = (dir_.path() / "no" / "a.png").string();
    EXPECT_EQ(host::writePng(sim::ScreenImage{1, 1, 8, 8, 8, {0, 0, 0}}, missing),
              "cannot create " + missing + ": No such file or directory");
}

} // namespace
