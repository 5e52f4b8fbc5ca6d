// What the display shows, as RGB pixels: the text screen drawn with the 8x16
// font (640x400), mode 13h (320x200), or a 16-colour mode (640 wide, from the
// CRTC start address), every colour through the DAC.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row by row, red, green, blue
};

// The 8x16 code page 437 font, 16 bytes a character, bit 7 leftmost.
extern const std::array<uint8_t, 256 * 16> Font8x16;

// The cursor's scan lines in the 16-line cell (false when it is hidden or off
// the screen): shapes within the eight lines of the old 8-line cells, the usual
// 0x0607 underline among them, are scaled two lines for one, so the underline
// sits at the bottom of the cell as on a VGA.
bool CursorLines(int& start, int& end);

// `blinkOn` decides whether blinking characters and the cursor are drawn.
void RenderDisplay(RgbImage& image, bool blinkOn = true, bool drawCursor = false);

bool WritePng(const std::string& path, const RgbImage& image);
// `pixels`: width x height pixels of red, green, blue and alpha bytes.
bool WriteRgbaPng(const std::string& path, const uint8_t* pixels, int width, int height);

// The text screen as 25 lines of UTF-8, and its attributes as hex.
std::string TextDump();
std::string AttributeDump();

}  // namespace platform
