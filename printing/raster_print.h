// The PaintJet raster print and the Print command with its external print
// drivers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "textui/shared_state.h"

namespace printing {

// ---- The raster print -----------------------------------------------------------

// One row per colour plane. Dot x of a raster row is bit 7 - x mod 8 of byte
// x div 8; a set bit in plane k adds 2^(k - 1) to the dot's palette index. The
// print uses dots 0 to 639 (bytes 0 to 79); the rest is cleared, never sent.
constexpr int PlaneCount = 4;
constexpr int PlaneRowBytes = 181;
using PlaneRow = std::array<uint8_t, PlaneRowBytes>;
using PlaneRowSet = std::array<PlaneRow, PlaneCount>;
extern PlaneRowSet PlaneRows;

// Bit 0, bit 1 and bit 2 of a palette index, and the index shifted right by 3.
using ColourBits = std::array<uint8_t, PlaneCount>;

constexpr int RasterDots = 640;

ColourBits SplitColourBits(uint8_t v);
void ClearPlaneRows(PlaneRowSet& rows, uint8_t value);
// Only ever adds bits.
void SetPlaneDot(uint16_t x, const ColourBits& bits, PlaneRowSet& rows);
// One raster row: planes 1 to planes - 1 as "V" transfers that keep the row
// open, the last as a "W" transfer that completes it.
void SendPlaneRows(uint16_t dots, uint16_t planes, const PlaneRowSet& rows);

// Prints the picture in the pages on the PaintJet after asking; Esc stops it
// before the next row, or while the printer is busy. Bytes that did not reach
// the printer are reported in a box after the print.
void PaintJetPrint();

// ---- The Print command --------------------------------------------------------------

// Where a print driver finds the Palette in the data area it is handed.
constexpr uint16_t PaletteOffset = 17084;
constexpr std::string_view PaintJetItem = "PaintJet ";
constexpr int FirstDriverItem = 2;
constexpr int LastDriverItem = 254;

// Item 0 the width template, item 1 the built-in print, the drivers of the
// driver list file from item 2, then an empty end mark.
extern kavelo::ItemList DriverMenu;

// Picks pictures and prints them, with the PaintJet or a driver, until Esc;
// `pictureCursor` keeps the pick list's last result.
void PrintCommand(kavelo::PictureCursorValue& pictureCursor);

// The driver list file beside the program: the program's own path with its
// extension replaced by ".DVR", or ".DVR" appended when it has none.
std::string_view DriverListPath();
// Fills DriverMenu from the first driver list file found: beside the program,
// then under the same name in each of the configuration folders
// (platform::dos::ConfigFolders); only "PaintJet " when there is none.
void BuildDriverMenu();
// The eight fields of the last driver run, each a separate argument: the
// picture's name padded to eight characters, Width, the rows in the pages,
// ColourCount, the data area's memory file and the Palette's offset in it, the
// arena's memory file and the offset of the pixels in it.
constexpr int DriverFieldCount = 8;
extern std::array<std::string, DriverFieldCount> DriverArguments;
// Runs DriverMenu item `item`, without a shell, for the picture at
// `picturePosition` that is in the pages, handing it sealed read-only copies
// of the data area and of the memory, and waits for it while the keyboard is
// polled (Esc offers to stop it). A driver of the list beside the program is
// run from the start directory, or from the program's folder when it is not
// there (a file there that may not be run counts as not there); a driver of
// any other list only from the program's folder. Returns the DOS error number
// of the start (dos::LastStartError() its reason), or -1 when the copies could
// not be made; how the driver ended is dos::LastProgramEnd().
int RunPrintDriver(int picturePosition, int item);

}  // namespace printing
