// Reads a PNG back into RGB pixels, to check what a dump or a tool wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // row by row, red, green, blue

    struct Pixel {
        uint8_t r, g, b;
        bool operator==(const Pixel&) const = default;
    };
    Pixel At(int x, int y) const {
        const auto* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// False when the file is missing or not a PNG.
bool ReadPng(const std::string& path, PngImage& image);

// The same keeping the alpha channel (255 where the file has none).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // row by row, red, green, blue, alpha

    struct Pixel {
        uint8_t r, g, b, a;
        bool operator==(const Pixel&) const = default;
    };
    Pixel At(int x, int y) const {
        const auto* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};
bool ReadRgbaPng(const std::string& path, RgbaImage& image);

}  // namespace test_support
