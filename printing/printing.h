// PaintJet printing: the printer channel with the PaintJet's start-up palette,
// the matching of picture colours to the 330 printable PaintJet colours for the
// viewer's preview, the raster print and the Print command.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/dos.h"
#include "picture/picture.h"

namespace printing {

// ---- The printer channel ------------------------------------------------------

// The program's only path to the printer: the device "LPT1" in raw mode, opened
// at start-up and never closed. Nothing written to it is checked.
extern platform::dos::Handle PrinterChannel;

void OpenPrinterChannel();
// The two palette definitions every run sends: index 0 the white of the paper,
// index 7 black.
void SendPaintJetDefaults();

// Each write goes to the device at once.
void PrinterWriteString(std::string_view text);
// A whole number in decimal, without blanks, zeros in front or a sign.
void PrinterWriteNumber(int number);
void PrinterWriteByte(uint8_t byte);

// ---- Colour matching to the PaintJet colour table ----------------------------

// A colour in printer units, the scale of the PaintJet's palette parameters.
struct PrinterColour {
    uint8_t red = 0, green = 0, blue = 0;
};

constexpr int PaintJetColourCount = 330;
// Entries 1 to 330 at indexes 0 to 329; the order decides ties.
extern const std::array<PrinterColour, PaintJetColourCount> PaintJetColours;

void ToPrinterUnits(uint8_t& red, uint8_t& green, uint8_t& blue);
void ToScreenUnits(uint8_t& red, uint8_t& green, uint8_t& blue);
// The entry (1 to 330) nearest to a screen colour; equal distances go to the
// higher-numbered entry.
int MatchPaintJetColour(uint8_t red, uint8_t green, uint8_t blue);

// The picture's colours as the PaintJet would print them, in screen values;
// entries from ColourCount up keep what they held.
extern picture::PaletteTable PreviewPalette;
void TranslatePaletteToPaintJet();
// The viewer's preview translation: TranslatePaletteToPaintJet, then
// PreviewPalette.
const picture::PaletteTable& PaintJetPreview();

}  // namespace printing
