// A renderer for the PCL raster graphics that KAVELO sends to an HP PaintJet:
// the print preview for someone without the printer. It lays each raster row
// on white paper in the colours its palette indexes were given, the way the
// printer lays ink, so that the passes of a multi-pass print combine into one
// picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pclrender {

// The paper white of the PaintJet in printer units; these map to 255.
constexpr int WhiteRed = 90;
constexpr int WhiteGreen = 88;
constexpr int WhiteBlue = 85;

// Printer units scaled to 0..255 against the paper white, rounded, clamped.
uint8_t ToLevel(int units, int white);

// One picture of the stream: a raster graphics block, together with the blocks
// laid after it over the same area (the passes of one print).
struct Sheet {
    int width = 0;
    int height = 0;
    int blocks = 0;            // raster graphics blocks laid on it
    std::vector<uint8_t> rgb;  // row by row, red, green, blue

    const uint8_t* At(int x, int y) const { return &rgb[(std::size_t(y) * width + x) * 3]; }
};

struct Result {
    std::vector<Sheet> sheets;  // those with at least one dot
    int skippedCommands = 0;    // escape sequences the renderer does not act on
    bool truncated = false;     // the stream ended inside a command or its data
};

// A new sheet begins with each raster block that does not start inside the
// area of the sheet before it, and after a raster resolution command (every
// print begins with one), a printer reset or a form feed.
Result Render(std::span<const uint8_t> stream);

// An 8-bit RGB PNG; false with a message in `error` when it cannot be written.
bool WritePng(const std::string& path, const Sheet& sheet, std::string& error);

}  // namespace pclrender
