// The ASIC3's registers on a board's bus: the spread by the bus shift that
// the dumpers and the watchers share.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/asic3.h"
#include "platform/regs/asic3.h"

namespace {

TEST(Asic3Addressing, BusOffsetForEveryBusShift) {
    const struct {
        uint32_t shift, offset, busOffset;
    } cases[] = {
        {2, 0x704, 0x704},       {1, 0x704, 0x382},         {0, 0x704, 0x1C1},
        {3, 0x704, 0xE08},       {0xFFFFFFFF, 0x700, 0xE0}, // 2 - (-1): a spread of 1/8
        {40, 0x30, 0},           // far left: at most 31 places, the even offset's bits gone
        {1000, 0x1, 0x80000000}, // an odd offset keeps its lowest bit at the top
        {0x80000000, 0x704, 0},  // 2 minus the most negative shift does not fit in 32 bits
        {0x80000001, 0x704, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(asic3BusOffset(c.shift, c.offset), c.busOffset) << c.shift << " " << c.offset;
}

TEST(Asic3Addressing, GpioOffsetIsTheBusOffsetOfTheBankRegisterMadeEven) {
    for (const uint32_t shift : {0u, 1u, 2u, 3u, 0xFFFFFFF9u, 0xFFFFFFFFu, 40u})
        for (unsigned bank = 0; bank < 4; bank++)
            for (const uint32_t reg :
                 {asic3::GPIO_DIRECTION, asic3::GPIO_ALT_FUNCTION, asic3::GPIO_STATUS})
                EXPECT_EQ(asic3GpioOffset(shift, bank, reg),
                          asic3BusOffset(shift, asic3::GPIO(bank, reg)) & ~1u)
                    << shift << " " << bank << " " << reg;
}

TEST(Asic3Addressing, GpioAndSdOffsetsForEveryBusShift) {
    struct Gpio {
        uint32_t shift;
        unsigned bank;
        uint32_t reg, offset;
    } gpio[] = {
        {2, 1, 0x30, 0x130}, {1, 1, 0x30, 0x98}, {0, 1, 0x30, 0x4C}, {2, 3, 0x28, 0x328},
        {1, 3, 0x04, 0x182}, {0, 0, 0x04, 0x00}, {0, 2, 0x28, 0x8A}, {3, 1, 0x30, 0x260},
    };
    for (const Gpio& g : gpio)
        EXPECT_EQ(asic3GpioOffset(g.shift, g.bank, g.reg), g.offset) << g.shift << " " << g.reg;
    struct Sd {
        uint32_t shift, o, block, offset, shown;
    } sd[] = {
        {2, 52, 0x1000, 0x1034, 0x1034},  {1, 52, 0x1000, 0x81A, 0x81A},
        {0, 52, 0x1000, 0x40C, 0x40D},    {1, 124, 0x1200, 0x93E, 0x93E},
        {2, 116, 0x1200, 0x1274, 0x1274}, {1, 0, 0x1000, 0x800, 0x800},
    };
    for (const Sd& s : sd) {
        EXPECT_EQ(asic3SdOffset(s.shift, s.o, s.block), s.offset) << s.shift << " " << s.o;
        EXPECT_EQ(asic3SdShownOffset(s.shift, s.o, s.block), s.shown) << s.shift << " " << s.o;
    }
    // A bus shift typed beyond any board's spreads or folds, never overflows.
    EXPECT_EQ(asic3GpioOffset(40, 1, 0x30), 0u);
    EXPECT_EQ(asic3SdOffset(0x80000000, 52, 0x1000), 0u);
    EXPECT_EQ(asic3SdOffset(0xFFFFFFFF, 52, 0x1000), 0x206u);
}

} // namespace
