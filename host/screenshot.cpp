/*
 * Encodes a captured screen as a PNG file through libpng and reports failure as text.
 * saveScreenshot captures first, so a capture that throws leaves the file untouched. writePng then
 * opens the file, writes header, rows and trailer, and closes it.
 */
#include "host/screenshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "sim/harness/screen.h"

namespace host {

std::string writePng(const sim::ScreenImage& image, const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return "cannot create " + path + ": " + std::strerror(errno);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        // With png null this call does nothing; otherwise it frees the write struct whose info
        // struct could not be made.
        png_destroy_write_struct(&png, nullptr);
        return "out of memory for the picture";
    }
    // libpng reports its errors by a long jump to here; nothing with a
    // destructor is created between the set-up and the end of the write.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "cannot write " + path;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color_8 bits{};
    bits.red = png_byte(image.redBits);
    bits.green = png_byte(image.greenBits);
    bits.blue = png_byte(image.blueBits);
    png_set_sBIT(png, info, &bits);
    png_write_info(png, info);
    // Rows are packed at three bytes per pixel: at width 240, row 2 starts at byte 1440.
    for (uint32_t y = 0; y < image.height; y++)
        png_write_row(png, image.rgb.data() + size_t(y) * image.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // release() keeps the deleter from closing the file a second time. The result is checked
    // because buffered data may fail to reach the disk only at this point.
    if (std::fclose(file.release()) != 0)
        return "cannot write " + path + ": " + std::strerror(errno);
    return {};
}

std::string saveScreenshot(sim::Handheld& machine, const std::string& path) {
    try {
        return writePng(sim::captureScreen(machine), path);
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace host
