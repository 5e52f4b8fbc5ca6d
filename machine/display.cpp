// What the display shows, drawn from the machine's text memory or VGA memory.
// Drawing only reads device state; every colour goes through the DAC.
#include "machine/display.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "machine/codepage437.h"
#include "machine/machine.h"
#include "machine/video.h"

namespace platform {

namespace {

using video::Rgb;
using DacColours = std::array<Rgb, 256>;
using TextColours = std::array<Rgb, 16>;

// Each text cell holds one glyph of Font8x16, with one font byte for each of its 16 scan lines and
// eight pixels to a byte. The text image is therefore TextColumns*8 pixels wide and TextRows*16
// pixels high.
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;

void LoadDacColours(DacColours& colours) {
    // All 256 DAC entries are read once for each frame, so every mode 13h pixel afterwards is a
    // plain table lookup.
    for (int i = 0; i < 256; ++i) colours[i] = video::DacColour(static_cast<uint8_t>(i));
}

// Resizes only when the mode's size changed, so a frontend drawing every
// frame into the same image does not allocate.
uint8_t* PrepareImage(RgbImage& image, int width, int height) {
    image.width = width;
    image.height = height;
    // The byte count is multiplied in size_t, so that width*height*3 cannot overflow int.
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    return image.pixels.data();
}

// This stores one pixel and returns the address just past it, so a caller can chain stores along a
// row.
inline uint8_t* Put(uint8_t* p, Rgb colour) {
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    return p + 3;
}

// Text memory holds two bytes for each cell: the character, then its attribute. The attribute's
// low nibble is the foreground, bits 4-6 are the background and bit 7 means blink. For example,
// 0x9E gives foreground 14, background 1, blinking.
void RenderText(RgbImage& image, const TextColours& colours, bool blinkOn) {
    uint8_t* const pixels = PrepareImage(image, TextColumns * CellWidth, TextRows * CellHeight);
    const auto& text = TheMachine.text.image;
    const int stride = image.width * 3;
    for (int row = 0; row < TextRows; ++row) {
        for (int column = 0; column < TextColumns; ++column) {
            const int cell = (row * TextColumns + column) * 2;
            const uint8_t attribute = text[cell + 1];
            const Rgb fg = colours[attribute & 0x0F];
            const Rgb bg = colours[(attribute >> 4) & 0x07];
            // A blinking character in its off phase shows only its background.
            const bool hidden = (attribute & 0x80) != 0 && !blinkOn;
            const uint8_t* glyph = &Font8x16[text[cell] * CellHeight];
            // The cell's top-left pixel lies row*16 scan lines down and column*8 pixels across, at
            // three bytes a pixel.
            uint8_t* line = pixels + (row * CellHeight) * stride + column * CellWidth * 3;
            for (int y = 0; y < CellHeight; ++y, line += stride) {
                const uint8_t bits = hidden ? 0 : glyph[y];
                uint8_t* p = line;
                // The mask walks from bit 7 down to bit 0, so the leftmost pixel comes from the
                // glyph byte's top bit.
                for (int bit = 0x80; bit != 0; bit >>= 1) p = Put(p, (bits & bit) ? fg : bg);
            }
        }
    }
}

// This draws over the image that RenderText has just sized and filled, so it must run after
// RenderText. The cursor's row and column are counted from 1, which CursorLines checks. The bar
// takes the foreground colour of the cell it sits on.
void DrawCursor(RgbImage& image, const TextColours& colours) {
    int start = 0, end = 0;
    if (!CursorLines(start, end)) return;
    const auto& text = TheMachine.text;
    const int column = text.cursorColumn - 1;
    const int row = text.cursorRow - 1;
    const Rgb fg = colours[text.image[(row * TextColumns + column) * 2 + 1] & 0x0F];
    const int stride = image.width * 3;
    for (int y = start; y <= end; ++y) {
        uint8_t* p = image.pixels.data() + (row * CellHeight + y) * stride + column * CellWidth * 3;
        for (int x = 0; x < CellWidth; ++x) p = Put(p, fg);
    }
}

void RenderMode13(RgbImage& image, const DacColours& dac) {
    // Each byte of screen13 is a DAC index, and the pixels are written in memory order.
    uint8_t* p = PrepareImage(image, 320, 200);
    for (const uint8_t index : TheMachine.vga.screen13) p = Put(p, dac[index]);
}

// Each byte of the four planes holds eight pixels, bit 7 leftmost; a pixel's
// colour index takes one bit from each plane, plane 0 the lowest.
void RenderPlanar(RgbImage& image, const TextColours& colours, int rows) {
    uint8_t* p = PrepareImage(image, video::PlanarRowBytes * 8, rows);
    const auto& planes = TheMachine.vga.planes;
    // Drawing starts at the CRTC start address. Each row moves on by PlanarRowBytes, and the mask
    // keeps every address inside the planes, so a start near the end wraps to their beginning.
    uint32_t rowAddress = TheMachine.vga.startAddress;
    for (int y = 0; y < rows; ++y, rowAddress += video::PlanarRowBytes) {
        for (uint32_t x = 0; x < video::PlanarRowBytes; ++x) {
            const uint32_t address = (rowAddress + x) & (PlaneBytes - 1);
            const uint8_t b0 = planes[0][address], b1 = planes[1][address];
            const uint8_t b2 = planes[2][address], b3 = planes[3][address];
            for (int shift = 7; shift >= 0; --shift) {
                // For example, with the bit set in planes 0 and 2 only, the index is 1|4 = 5.
                const int index = ((b0 >> shift) & 1) | ((b1 >> shift) & 1) << 1 |
                                  ((b2 >> shift) & 1) << 2 | ((b3 >> shift) & 1) << 3;
                p = Put(p, colours[index]);
            }
        }
    }
}

// Rows of 8-bit pixels, RGB or RGBA, for the PNG writer.
struct PngPixels {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int channels = 3;
};

// The libpng part of WritePng; no C++ object lives here, so the library's
// error jump leaves nothing behind.
bool WritePngRows(png_structp png, png_infop info, FILE* file, const PngPixels& image) {
    // When libpng fails, it jumps back here, and the file then counts as not written.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, image.width, image.height, 8,
                 image.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The row stride is worked out in size_t, so that big images do not overflow int.
    const std::size_t stride = static_cast<std::size_t>(image.width) * image.channels;
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, image.pixels + y * stride);
    }
    png_write_end(png, info);
    return true;
}

bool WritePngFile(const std::string& path, const PngPixels& image) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // The info struct is only made once the write struct exists; if either is missing, no rows are
    // written.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool written = info != nullptr && WritePngRows(png, info, file, image);
    png_destroy_write_struct(&png, &info);
    // fclose is checked as well, since buffered bytes reach the file there. If anything failed,
    // the partial file is removed instead of being left as a damaged PNG.
    written = std::fclose(file) == 0 && written;
    if (!written) std::remove(path.c_str());
    return written;
}

}  // namespace

bool CursorLines(int& start, int& end) {
    const auto& text = TheMachine.text;
    const int startByte = text.cursorShape >> 8;
    if ((startByte & 0x20) != 0) return false;
    start = startByte & 0x1F;
    end = text.cursorShape & 0x1F;
    if (start < 8 && end < 8) {
        start *= 2;
        end = end * 2 + 1;
    }
    end = std::min(end, CellHeight - 1);
    return start <= end && text.cursorColumn >= 1 && text.cursorColumn <= TextColumns &&
           text.cursorRow >= 1 && text.cursorRow <= TextRows;
}

void RenderDisplay(RgbImage& image, bool blinkOn, bool drawCursor) {
    const uint8_t mode = TheMachine.vga.mode;
    // Mode 13h is drawn through the DAC. When PlanarModeRows gives more than zero rows, the mode
    // is a 16-colour planar mode. Anything else is drawn as text.
    if (mode == video::Mode320x200) {
        DacColours dac;
        LoadDacColours(dac);
        RenderMode13(image, dac);
        return;
    }
    const TextColours colours = video::AttributeColours();
    if (const int rows = video::PlanarModeRows(mode); rows > 0) {
        RenderPlanar(image, colours, rows);
        return;
    }
    RenderText(image, colours, blinkOn);
    // The cursor appears only in text mode and only in the blink-on phase, so it blinks along with
    // blinking characters.
    if (drawCursor && blinkOn) DrawCursor(image, colours);
}

bool WritePng(const std::string& path, const RgbImage& image) {
    // The buffer must hold width*height*3 bytes, with negative sizes counted as zero. WritePngFile
    // then rejects any width or height that is not positive.
    if (image.pixels.size() <
        static_cast<std::size_t>(std::max(image.width, 0)) * std::max(image.height, 0) * 3) {
        return false;
    }
    return WritePngFile(path, {image.pixels.data(), image.width, image.height, 3});
}

bool WriteRgbaPng(const std::string& path, const uint8_t* pixels, int width, int height) {
    return WritePngFile(path, {pixels, width, height, 4});
}

std::string TextDump() {
    std::string out;
    // Three bytes are reserved for each cell because a code page 437 character is at most three
    // bytes in UTF-8.
    out.reserve(TextRows * (TextColumns * 3 + 1));
    for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
        // Character bytes sit at even offsets. A newline follows the last cell of each row.
        AppendUtf8(out, TheMachine.text.image[cell * 2]);
        if ((cell + 1) % TextColumns == 0) out += '\n';
    }
    return out;
}

std::string AttributeDump() {
    constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(TextRows * (TextColumns * 2 + 1));
    for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
        const uint8_t attribute = TheMachine.text.image[cell * 2 + 1];
        // Each attribute becomes two upper-case hex digits, for example 0x1F gives "1F", and each
        // row of cells ends with a newline.
        out += Hex[attribute >> 4];
        out += Hex[attribute & 0x0F];
        if ((cell + 1) % TextColumns == 0) out += '\n';
    }
    return out;
}

}  // namespace platform
