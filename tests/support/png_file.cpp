/*
 * Reads a PNG into a packed 8-bit buffer through libpng's simplified API, as RGB or as RGBA. Each
 * function begins the read, picks the output format, sizes the buffer from the header, finishes
 * the read and frees libpng's state.
 */
#include "tests/support/png_file.h"

#include <png.h>

namespace test_support {

bool ReadPng(const std::string& path, PngImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Setting the format after begin_read makes libpng convert what the file holds, such as
    // palette or grey, into three channels.
    png.format = PNG_FORMAT_RGB;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    // PNG_IMAGE_SIZE depends on the format just set, so it must come after that line: a 4 by 2
    // image gives 24 bytes.
    image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 means rows are packed with no padding, which is what At's indexing
    // expects.
    const bool ok = png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

bool ReadRgbaPng(const std::string& path, RgbaImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    png.format = PNG_FORMAT_RGBA;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.assign(PNG_IMAGE_SIZE(png), 0);
    const bool ok = png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

}  // namespace test_support
