// The handheld's screen as the LCD controller scans it out.
//
// The picture is what DMA channel 0 fetches: the frame source from the
// channel's descriptor, the panel size from LCCR1/LCCR2 and the pixel format
// from LCCR3's BPP field. The palette is not modelled, so the palettised
// formats (1 to 8 bits per pixel) show as grey levels.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace sim {

class Handheld;

struct ScreenImage {
    uint32_t width = 0, height = 0;
    // Significant bits of each colour in the panel's own format (5, 6, 5 for
    // RGB565), so that a picture can record them.
    unsigned redBits = 8, greenBits = 8, blueBits = 8;
    std::vector<uint8_t> rgb; // width * height pixels, 8-bit R, G, B, row by row
};

// What the screen shows now. Throws std::runtime_error with the reason when
// the controller scans nothing the picture can be taken from (no descriptor,
// a frame outside RAM).
ScreenImage captureScreen(Handheld& machine);

} // namespace sim
