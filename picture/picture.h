// Picture decoding and display: the GIF reader, the LZW decoder and its pixel
// writer, the picture pages, the video modes and palettes, the matching of a
// picture's colours to the PaintJet's, and the reduction of a picture's colours
// to the 16 of a 16-colour screen.
//
// There is one decoded picture at a time. Loading a picture overwrites
// PictureInfo, Palette, SavedPalette, the pages and the video state.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "machine/video.h"

namespace picture {

// ---- The picture last read ------------------------------------------------

struct PictureInfoRecord {
    uint16_t ColourCount = 0;  // colour-table entries, 2 to 256
    uint16_t Left = 0;         // added to the screen column by DisplayPicture
    uint16_t Top = 0;          // kept, not used
    uint16_t Width = 0;
    uint16_t Height = 0;
    bool Interlaced = false;  // cleared by the decoder once it has put the rows in place
};

// The four passes of an interlaced picture: the first row of each and the
// step to its next; the file gives the rows pass by pass.
struct InterlacePass {
    uint8_t firstRow = 0;
    uint8_t rowStep = 1;
};
constexpr std::array<InterlacePass, 4> InterlacePasses{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};

constexpr int PaletteBytes = 768;
using PaletteTable = std::array<uint8_t, PaletteBytes>;  // 256 x red, green, blue, 0..63

extern PictureInfoRecord PictureInfo;
extern PaletteTable Palette;
// What the viewer's brightness reset returns to: the colours as read, or as
// reduced to 16 on the 16-colour path.
extern PaletteTable SavedPalette;
// True when the picture is in the pages for mode 13h; false when it was drawn
// straight onto a 16-colour screen.
extern bool Uses256Colours;
// The 16-colour path's mode (0Eh, 10h or 12h); kept from one load to the next.
extern uint8_t SixteenColourMode;

// The DisplayMode setting as LoadPicture takes it.
constexpr uint8_t DisplaySmart = 1;
constexpr uint8_t DisplayMcga = 2;
constexpr uint8_t DisplayVga = 3;

// Opens `name` (a base name as the picture list holds it, padded with blanks
// to 8) plus ".GIF", reads its header and decodes its first image, into the
// pages or onto a 16-colour screen by the display mode and the width. False
// when the file cannot be opened or holds no GIF picture; true when a picture
// was decoded, also when the data stopped early (Esc, a short or damaged file).
bool LoadPicture(std::string_view name, uint8_t displayMode);
// Reads only the header, the colour table and the image descriptor into
// PictureInfo, Palette and SavedPalette; the catalogue takes the size from them.
bool ReadPictureHeader(std::string_view name);

// Decodes the first image of a GIF held in memory into the pages, as a load in
// the MCGA setting does, but without clearing the pages or touching the
// keyboard: the entry that benchmarks and differential tests call repeatedly.
// False when the header cannot be read.
bool DecodeGifInMemory(std::span<const uint8_t> file);

// ---- The steps of the reader, each on the open picture file --------------

bool OpenPictureFile();  // opens PictureFileName
void ClosePictureFile();
bool ReadScreenDescriptor();  // true when the signature is "GIF" in any case
bool ReadColourTable();       // the global table, when the screen descriptor has one
// Skips extension blocks, then reads the image descriptor and any local
// colour table. False when the file ends or holds no image.
bool ReadImageDescriptor();

constexpr int MaxFileName = 255;
struct FileName {
    std::array<char, MaxFileName> text{};
    uint8_t length = 0;
    std::string_view View() const { return {text.data(), length}; }
};
extern FileName PictureFileName;

// The byte reader over the open picture file: whole-buffer reads, true only
// when all the bytes were there.
bool ReadPictureBytes(std::span<uint8_t> out);
bool ReadPictureByte(uint8_t& byte);

// ---- The LZW decoder --------------------------------------------------------

// Expands the image data at the picture file's position into the pages (packed
// or wide layout) or, when not Uses256Colours, onto the 16-colour screen. Esc
// stops it at the next data sub-block; other keys are read and dropped.
void DecodeImage();
// The same without looking at the keyboard.
void DecodeImageData(bool pollKeyboard);
// Set when the data stopped before its end code: Esc, the end of the data, a
// failed read, or a code that no well-formed stream contains.
extern bool Aborted;

// ---- Pages, video and palettes ----------------------------------------------

constexpr uint32_t PageBytes = 64000;
constexpr int MinPages = 2;
constexpr int MaxPages = 8;
constexpr int WideRowBytes = 640;
constexpr int RowsPerPage = 100;  // wide rows of 640 bytes in a page
constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;

// The pages form one contiguous region, PageCount x 64000 bytes, obtained
// once at start-up; the wide layout runs across page boundaries, and print
// drivers are handed the region as one block.
extern uint8_t* PagesRegion;
extern int PageCount;
// Page k, from 1.
inline uint8_t* Page(int k) {
    return PagesRegion + uint32_t(k - 1) * PageBytes;
}
// Picture rows the pages hold in the wide layout: 100 per page.
extern uint16_t RowCapacity;
// Set at start-up when memory does not hold two pages.
extern bool OutOfMemory;

enum class Target : uint8_t { Screen, PageTwo };
// Where DisplayPicture writes: page 2 only while it lays a picture out there.
extern Target DisplayTarget;
// Where DisplayPicture reads: page 1, or a point in the pages region chosen by
// the viewer's scroll position.
extern const uint8_t* CopySource;
// What GetPixel reads, in the screen layout: the mode-13h screen when null,
// otherwise a point in the pages region (Fade In and the print set it).
extern const uint8_t* PixelSource;
constexpr const uint8_t* TheScreen = nullptr;

// RowOffsets[r] = 320 r, the screen layout's rows.
extern std::array<uint16_t, ScreenHeight> RowOffsets;

void InitRowOffsets();
// Takes 2 to 8 pages while memory allows; sets OutOfMemory below two.
void InitPages();
void ClearPages();
enum class DisplayKind : uint8_t {
    ToScreen,     // mode 13h, Palette, the picture on the screen
    IntoPageTwo,  // the picture into page 2 in the screen layout
    Scrolled,     // the screen redrawn from the wide layout at a scroll position
};
// DisplayTarget is the screen again when it returns.
void DisplayPicture(DisplayKind kind, uint16_t topRow, uint16_t leftColumn);

void SetVideoMode(uint8_t mode);
enum class PaletteKind : uint8_t {
    AllRegisters,    // all 256 registers
    SixteenHighRes,  // 16 colours for modes 10h and 12h
    SixteenLowRes,   // 16 colours for mode 0Eh
};
void SetPalette(std::span<const uint8_t, PaletteBytes> palette, PaletteKind kind);
// The palette kind of the 16-colour mode in SixteenColourMode.
PaletteKind SixteenColourPalette();
void PutPixel(uint16_t x, uint16_t y, uint8_t colour);
uint8_t GetPixel(uint16_t x, uint16_t y);
// Moves the first displayed byte of the 16-colour screen at the end of the
// next vertical retrace.
void SetStartAddress(uint16_t address);

// The DAC register that colour i of a 16-colour screen shows once the mode is
// set (the attribute controller keeps the mode's defaults).
using platform::video::DacTableHighRes;
using platform::video::DacTableLowRes;

// ---- The PaintJet's colours ----------------------------------------------------
// The viewer's preview shows a picture in the colours the PaintJet prints it
// in: each colour matched to the nearest of the printer's 330.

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
extern PaletteTable PreviewPalette;
void TranslatePaletteToPaintJet();

// ---- The reduction to 16 colours ----------------------------------------------

// The 64 colours of the 16-colour hardware's palette (the video device's table).
using platform::video::EgaColours;
using platform::video::Rgb6;

// The screen colour, 0 to 15, that the planar writer puts for each picture
// colour index.
extern std::array<uint8_t, 256> ColourMap;

// Chooses the 16 colours of a picture with more than 16 and fills ColourMap;
// Palette entries 0 to 15 become the chosen colours.
void ReduceTo16Colours();

}  // namespace picture
