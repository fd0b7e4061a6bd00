#include "sim/harness/screen.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/regs/pxa.h"
#include "sim/handheld.h"
#include "sim/hw/bus.h"

namespace sim {

using namespace pxa;

namespace {

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Widens a colour of `bits` bits to 8, repeating its top bits below it so
// that full scale stays full scale.
uint8_t widen(uint32_t value, unsigned bits) {
    value &= (1u << bits) - 1;
    uint32_t out = value << (8 - bits);
    for (unsigned have = bits; have < 8; have += bits)
        out |= value << (8 - bits) >> have;
    return uint8_t(out);
}

struct Format {
    unsigned bitsPerPixel; // storage per pixel
    unsigned r, g, b;      // colour bits; 0, 0, 0: a palette index shown as grey
};

// LCCR3's BPP field (bits 26:24, with bit 3 at bit 29 on the PXA27x).
Format formatOf(uint32_t lccr3) {
    const unsigned field = (lccr3 >> lcd::LCCR3_BPP_SHIFT & 7) | (lccr3 >> 29 & 1) << 3;
    switch (field) {
    case 0: return {1, 0, 0, 0};
    case 1: return {2, 0, 0, 0};
    case 2: return {4, 0, 0, 0};
    case 3: return {8, 0, 0, 0};
    case 5: return {24, 6, 6, 6};  // 18 bits packed in 3 bytes
    case 6: return {32, 6, 6, 6};  // 18 bits in a word
    case 7: return {24, 6, 6, 6};  // 19 bits packed (the transparency bit is not shown)
    case 8: return {32, 6, 6, 6};  // 19 bits in a word
    case 9: return {32, 8, 8, 8};  // 24 bits in a word
    case 10: return {32, 8, 8, 8}; // 25 bits in a word
    default: return {16, 5, 6, 5};
    }
}

} // namespace

ScreenImage captureScreen(Handheld& machine) {
    std::lock_guard<std::recursive_mutex> lock(machine.machineLock());
    Bus& bus = machine.bus();
    const uint32_t descriptor = bus.read32(FDADR(0));
    if (descriptor == 0) throw std::runtime_error("the LCD controller has no frame descriptor");
    if (!bus.hostPointer(descriptor & ~15u, 16))
        throw std::runtime_error("the LCD frame descriptor " + hex(descriptor) + " is not in RAM");
    const uint32_t source = bus.read32((descriptor & ~15u) + 4);

    ScreenImage image;
    image.width = (bus.read32(LCCR1) & 0x3FF) + 1;
    image.height = (bus.read32(LCCR2) & 0x3FF) + 1;
    const Format format = formatOf(bus.read32(LCCR3));
    if (format.r) {
        image.redBits = format.r;
        image.greenBits = format.g;
        image.blueBits = format.b;
    } else {
        image.redBits = image.greenBits = image.blueBits = format.bitsPerPixel;
    }
    const uint64_t rowBits = uint64_t(image.width) * format.bitsPerPixel;
    const uint64_t bytes = (rowBits * image.height + 7) / 8;
    const uint8_t* frame = bus.hostPointer(source, uint32_t(bytes));
    if (!frame)
        throw std::runtime_error("the frame buffer " + hex(source) + " (" + std::to_string(bytes) +
                                 " bytes) is not in RAM");

    image.rgb.resize(size_t(image.width) * image.height * 3);
    uint8_t* out = image.rgb.data();
    for (uint32_t y = 0; y < image.height; y++) {
        for (uint32_t x = 0; x < image.width; x++, out += 3) {
            const uint64_t bit = y * rowBits + uint64_t(x) * format.bitsPerPixel;
            const uint8_t* p = frame + bit / 8;
            switch (format.bitsPerPixel) {
            case 16: {
                const uint32_t v = p[0] | p[1] << 8;
                out[0] = widen(v >> 11, 5);
                out[1] = widen(v >> 5, 6);
                out[2] = widen(v, 5);
                break;
            }
            case 24:
            case 32: {
                const uint32_t v = p[0] | p[1] << 8 | p[2] << 16;
                const unsigned c = format.r;
                out[0] = widen(v >> 2 * c, c);
                out[1] = widen(v >> c, c);
                out[2] = widen(v, c);
                break;
            }
            default: {
                // Palette index, least significant pixel first in each byte.
                const unsigned n = format.bitsPerPixel;
                const uint8_t index = uint8_t(*p >> (bit % 8) & ((1u << n) - 1));
                out[0] = out[1] = out[2] = widen(index, n);
                break;
            }
            }
        }
    }
    return image;
}

} // namespace sim
