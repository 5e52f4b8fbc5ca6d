// Printing the picture in the pages: the printer channel with the PaintJet's
// start-up palette, the PaintJet raster print and the external print drivers.
// What to print, and with which driver, is the Print command's choice; it
// hands it over here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "machine/dos.h"
#include "picture/picture.h"
#include "textui/shared_types.h"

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

// ---- Print drivers -----------------------------------------------------------------

// Where a print driver finds the Palette in the data area it is handed.
constexpr uint16_t PaletteOffset = 17084;
// A driver menu: item 0 the width template, item 1 the built-in print, the
// drivers of the driver list file from item 2, then an empty end mark.
constexpr int FirstDriverItem = 2;
constexpr int LastDriverItem = 254;

// The DOS error numbers a driver's start gives, and one of our own: the
// memory files for the driver could not be made.
constexpr int DosFileNotFound = 2;
constexpr int DosNotEnoughMemory = 8;
constexpr int DosNoSharedMemory = -1;

// The driver list file beside the program: the program's own path with its
// extension replaced by ".DVR", or ".DVR" appended when it has none.
std::string_view DriverListPath();

enum class DriverListPlace : uint8_t { None, BesideTheProgram, ConfigFolder };
// Reads the first driver list file found (beside the program, then under the
// same name in each of the configuration folders, dos::ConfigFolders) into
// `menu` from FirstDriverItem, and puts the end mark after the last driver;
// returns where the list was found.
DriverListPlace ReadDriverList(kavelo::ItemList& menu);

// What the Print command hands a driver run; the picture is the one in the
// pages (PictureInfo, Palette).
struct DriverJob {
    std::string_view pictureName;  // as the picture list holds it
    std::string_view driver;       // a driver menu item, padded with blanks
    DriverListPlace listedAt = DriverListPlace::None;
    std::string_view startDirectory;  // where the program was started
};

// The eight fields of the last driver run, each a separate argument: the
// picture's name padded to eight characters, Width, the rows in the pages,
// ColourCount, the data area's memory file and the Palette's offset in it, the
// arena's memory file and the offset of the pixels in it.
constexpr int DriverFieldCount = 8;
extern std::array<std::string, DriverFieldCount> DriverArguments;
// The user stopped the last driver: its end is no failure to report.
extern bool DriverStopped;

// Runs the job's driver, without a shell, handing it sealed read-only copies
// of the data area and of the memory, and waits for it while the keyboard is
// polled (Esc offers to stop it). A driver of the list beside the program is
// run from the start directory, or from the program's folder when it is not
// there; a driver of any other list only from the program's folder. Returns
// the DOS error number of the start, or DosNoSharedMemory; how the driver
// ended is dos::LastProgramEnd().
int RunDriver(const DriverJob& job);

}  // namespace printing
