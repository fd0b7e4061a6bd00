// The handheld's screen written as a PNG picture.
#pragma once

#include <string>

namespace sim {
class Handheld;
struct ScreenImage;
} // namespace sim

namespace host {

// Writes the picture to path as an 8-bit RGB PNG, with the panel's own
// colour depth recorded in its significant-bits chunk. Returns "" on
// success, else the reason it could not be written.
std::string writePng(const sim::ScreenImage& image, const std::string& path);

// Captures what the screen shows now and writes it. Returns "" on success,
// else the reason.
std::string saveScreenshot(sim::Handheld& machine, const std::string& path);

} // namespace host
