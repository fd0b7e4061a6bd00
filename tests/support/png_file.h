// Reads back a PNG the program wrote (8-bit RGB), for the screen picture's
// tests.
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct PngFile {
    uint32_t width = 0, height = 0;
    int colorType = -1, bitDepth = 0;
    png_color_8 sbit{};
    std::vector<uint8_t> rgb; // 3 bytes a pixel, row by row

    // The colour of pixel n (row by row) as {r, g, b}.
    std::vector<int> pixel(size_t n) const {
        if (n * 3 + 2 >= rgb.size()) return {};
        return {rgb[n * 3], rgb[n * 3 + 1], rgb[n * 3 + 2]};
    }
};

// The picture in path; width 0 when it cannot be read.
inline PngFile readPng(const std::string& path) {
    PngFile out;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngFile{};
    }
    png_init_io(png, f.get());
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.colorType = png_get_color_type(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    png_color_8p sbit = nullptr;
    if (png_get_sBIT(png, info, &sbit)) out.sbit = *sbit;
    if (out.colorType == PNG_COLOR_TYPE_RGB && out.bitDepth == 8) {
        out.rgb.resize(size_t(out.width) * out.height * 3);
        for (uint32_t y = 0; y < out.height; y++)
            png_read_row(png, out.rgb.data() + size_t(y) * out.width * 3, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

} // namespace testsupport
