// The PaintJet raster print: PCL raster graphics at 90 dots per inch with four
// colour planes, in one pass for a picture of up to 16 colours and in passes of
// 15 colours over the same area for more.
#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "machine/keyboard.h"
#include "machine/printer.h"
#include "machine/text_screen.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "textui/textui.h"

namespace printing {

PlaneRowSet PlaneRows{};

namespace {

namespace keyboard = platform::keyboard;
namespace text = platform::text;
using picture::PictureInfo;
using picture::PrinterColour;

constexpr std::string_view PromptText =
    "Make sure your HP PaintJet is online.\\Press ENTER to paint\\Or ESC to abort";
constexpr std::string_view ProgressText = "Painting line #    ,    passes to go.";
constexpr std::string_view LostBytesText = " bytes of the print\\did not reach the printer\\";

// A number right-aligned in a few cells of the progress line, counted from its
// first character as cell 1.
struct ProgressField {
    int cell = 0;
    int width = 0;
};
constexpr ProgressField RowField{16, 3};
constexpr ProgressField PassesField{22, 2};

// ESC is the byte 27. The raster transfers begin with two of them.
constexpr std::string_view RasterResolution = "\x1b*t90R";
constexpr std::string_view HorizontalPosition = "\x1b&a320H";
constexpr std::string_view TopOfArea = "\x1b&a0V";
constexpr std::string_view StartRaster = "\x1b*r1A";
constexpr std::string_view FourPlanes = "\x1b*r4U";
constexpr std::string_view SinglePassWidth = "\x1b*r640S";
constexpr std::string_view MultiPassWidth = "\x1b*r639S";
constexpr std::string_view EndRaster = "\x1b*r1B";
constexpr std::string_view PaletteParameter = "\x1b*v";
constexpr std::string_view PlaneTransfer = "\x1b\x1b*b";

constexpr PrinterColour PaperWhite{90, 88, 85};
constexpr int ColoursPerPass = 15;
constexpr int LargestIndex = 15;
// The screen layout in page 2 holds 200 rows.
constexpr int NarrowRows = picture::ScreenHeight;
constexpr int RowsSentTwice = 200;

// Printer index (1 to 15) of each picture colour in the current pass; 0 for a
// colour the pass does not plot.
using PassIndexes = std::array<uint8_t, 256>;

// The row on which the progress line's text stands, and its cell 1.
int ProgressRow = 0;
int ProgressColumn = 0;

// The colour in printer units, by the print's own floating-point scale.
PrinterColour PrintColour(int entry) {
    const uint8_t* rgb = &picture::Palette[3 * entry];
    return {uint8_t(int(rgb[0] * 1.365) + 4), uint8_t(int(rgb[1] * 1.333) + 4),
            uint8_t(int(rgb[2] * 1.25) + 6)};
}

void SendPaletteEntry(const PrinterColour& colour, int index) {
    constexpr std::array<char, 4> letters{'A', 'B', 'C', 'I'};
    const std::array<int, 4> values{colour.red, colour.green, colour.blue, index};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        PrinterWriteString(PaletteParameter);
        PrinterWriteNumber(values[i]);
        PrinterWriteByte(uint8_t(letters[i]));
    }
}

// Waits for Enter or Esc (a left click is Enter, a right click Esc).
bool ConfirmPrint() {
    for (;;) {
        const uint8_t key = textui::WaitKeyOrMouse(true, textui::KeyEnter, textui::KeyEsc);
        if (key == textui::KeyEnter) return true;
        if (key == textui::KeyEsc) return false;
    }
}

// MessageBox moves a box left so that it and its shadow end by column 76; the
// text starts two columns inside the frame, one row down.
void PlaceProgressLine(int x, int y) {
    const int length = int(ProgressText.size());
    const int left = x + length + 6 > 78 ? 72 - length : x;
    ProgressColumn = left + 2;
    ProgressRow = y + 1;
}

void ShowProgress(const ProgressField& field, int value) {
    std::array<char, 8> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const int length = int(end - digits.data());
    text::GotoXY(ProgressColumn + field.cell - 1, ProgressRow);
    textui::UseBoxColors();
    text::WriteRepeated(' ', std::max(field.width - length, 0));
    text::WriteText({digits.data(), std::size_t(length)});
}

// A key that is waiting is read; only Esc stops the print.
bool EscPressed() {
    return keyboard::KeyWaiting() && keyboard::ReadKey() == textui::KeyEsc;
}

// Colour c becomes printer index c + shift when that is 1 to 15.
void FillPassIndexes(PassIndexes& indexes, int shift) {
    for (int c = 0; c < int(indexes.size()); ++c) {
        const int v = c + shift;
        indexes[c] = v >= 1 && v <= LargestIndex ? uint8_t(v) : 0;
    }
}

// Page 2 holds the picture in the screen layout; each pixel becomes 2 x 2 dots.
void PlotNarrowRow(int row, const PassIndexes& indexes, const std::array<ColourBits, 16>& bits) {
    for (int c = 0; c < PictureInfo.Width; ++c) {
        const uint8_t v = indexes[picture::GetPixel(uint16_t(c), uint16_t(row))];
        if (v == 0) continue;
        SetPlaneDot(uint16_t(2 * c), bits[v], PlaneRows);
        SetPlaneDot(uint16_t(2 * c + 1), bits[v], PlaneRows);
    }
}

// PixelSource points at the row in the wide layout; one dot per pixel, all
// 640 columns whatever the width.
void PlotWideRow(const PassIndexes& indexes, const std::array<ColourBits, 16>& bits) {
    for (int c = 0; c < RasterDots; ++c) {
        const uint8_t v = indexes[picture::GetPixel(uint16_t(c), 0)];
        if (v != 0) SetPlaneDot(uint16_t(c), bits[v], PlaneRows);
    }
}

// The rows of one pass; false when Esc stopped the print.
bool PrintRows(const PassIndexes& indexes) {
    std::array<ColourBits, 16> bits;
    for (int v = 0; v < int(bits.size()); ++v) bits[v] = SplitColourBits(uint8_t(v));
    const bool narrow = PictureInfo.Width <= picture::ScreenWidth;
    // A narrow picture taller than the screen layout stops after its 200th row.
    const int rows = std::min<int>(PictureInfo.Height, narrow ? NarrowRows : picture::RowCapacity);
    const bool twice = narrow || PictureInfo.Height <= RowsSentTwice;
    for (int r = 0; r < rows; ++r) {
        if (EscPressed()) return false;
        ShowProgress(RowField, r + 1);
        ClearPlaneRows(PlaneRows, 0);
        if (narrow) {
            picture::PixelSource = picture::Page(2);
            PlotNarrowRow(r, indexes, bits);
        } else {
            picture::PixelSource = picture::PagesRegion + uint32_t(picture::WideRowBytes) * r;
            PlotWideRow(indexes, bits);
        }
        SendPlaneRows(RasterDots, PlaneCount, PlaneRows);
        if (twice) SendPlaneRows(RasterDots, PlaneCount, PlaneRows);
    }
    return true;
}

// The picture's own colours as indexes 0 to 15; colour 0 is not plotted and
// keeps index 0, which is its colour.
void PrintSinglePass() {
    ShowProgress(PassesField, 0);
    for (std::string_view command : {HorizontalPosition, StartRaster, FourPlanes, SinglePassWidth})
        PrinterWriteString(command);
    for (int j = 0; j <= LargestIndex; ++j) SendPaletteEntry(PrintColour(j), j);
    PassIndexes indexes;
    FillPassIndexes(indexes, 0);
    PrintRows(indexes);
}

// Pass p prints colours 15p to 15p + 14 as indexes 1 to 15 on white; the
// indexes beyond the colour count are white too.
void PrintPasses() {
    const int lastPass = PictureInfo.ColourCount / ColoursPerPass;
    for (int p = 0; p <= lastPass; ++p) {
        ShowProgress(PassesField, lastPass - p);
        const int base = ColoursPerPass * p;
        for (std::string_view command :
             {HorizontalPosition, TopOfArea, StartRaster, FourPlanes, MultiPassWidth})
            PrinterWriteString(command);
        SendPaletteEntry(PaperWhite, 0);
        for (int k = 1; k <= LargestIndex; ++k) {
            const int j = base + k - 1;
            SendPaletteEntry(j < PictureInfo.ColourCount ? PrintColour(j) : PaperWhite, k);
        }
        PassIndexes indexes;
        FillPassIndexes(indexes, 1 - base);
        if (!PrintRows(indexes)) return;
        PrinterWriteString(EndRaster);
    }
}

// A print that did not arrive whole must not look like a good one.
void ReportLostBytes(int x, int y) {
    const uint64_t lost = platform::printer::LostBytes();
    if (lost == 0) return;
    const std::string message =
        "\\Printer Error\\\\" + std::to_string(lost) + std::string(LostBytesText) + "\\Press Esc\\";
    textui::SetColors(15, 4, 0);
    textui::MessageBox(x, y, message, true);
    textui::WaitForEsc();
}

}  // namespace

ColourBits SplitColourBits(uint8_t v) {
    return {uint8_t(v & 1), uint8_t((v >> 1) & 1), uint8_t((v >> 2) & 1), uint8_t(v >> 3)};
}

void ClearPlaneRows(PlaneRowSet& rows, uint8_t value) {
    for (PlaneRow& row : rows) row.fill(value);
}

void SetPlaneDot(uint16_t x, const ColourBits& bits, PlaneRowSet& rows) {
    const int b = x / 8;
    const int s = 7 - x % 8;
    if (b >= PlaneRowBytes) return;
    for (int k = 0; k < PlaneCount; ++k) rows[k][b] |= uint8_t(bits[k] << s);
}

void SendPlaneRows(uint16_t dots, uint16_t planes, const PlaneRowSet& rows) {
    const int n = std::clamp((dots - 1) / 8 + 1, 0, PlaneRowBytes);
    const int last = std::clamp<int>(planes, 1, PlaneCount) - 1;
    for (int k = 0; k <= last; ++k) {
        PrinterWriteString(PlaneTransfer);
        PrinterWriteNumber(n);
        PrinterWriteByte(k < last ? 'V' : 'W');
        // The row's bytes go to the device untranslated, in one write.
        PrinterWriteString({reinterpret_cast<const char*>(rows[k].data()), std::size_t(n)});
    }
}

void PaintJetPrint() {
    textui::PushScreen();
    const int x = text::WhereX();
    const int y = text::WhereY();
    textui::SetColors(15, 4, 0);
    textui::MessageBox(x, y, PromptText, true);
    if (!ConfirmPrint()) {
        textui::PopScreen();
        return;
    }
    textui::PopScreen();
    textui::PushScreen();
    textui::MessageBox(x, y, ProgressText, false);
    PlaceProgressLine(x, y);
    platform::printer::BeginPrint();

    // Laid out once for all passes: for a picture in the wide layout the copy
    // overwrites page 2, which then holds its rows 100 to 199 no more.
    if (PictureInfo.Width <= picture::ScreenWidth)
        picture::DisplayPicture(picture::DisplayKind::IntoPageTwo, 0, 0);
    PrinterWriteString(RasterResolution);
    if (PictureInfo.ColourCount < 17) {
        PrintSinglePass();
    } else {
        PrintPasses();
    }
    picture::PixelSource = picture::TheScreen;
    PrinterWriteString(EndRaster);
    textui::PopScreen();
    ReportLostBytes(x, y);
}

}  // namespace printing
