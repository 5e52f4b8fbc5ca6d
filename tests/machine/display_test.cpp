// What the display shows: the text screen through the font and the attribute
// colours, the graphics modes through the DAC, the PNG and the text dumps.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "machine/codepage437.h"
#include "machine/display.h"
#include "machine/machine.h"
#include "machine/text_screen.h"
#include "machine/video.h"
#include "tests/support/machine_fixture.h"

namespace {

using platform::RgbImage;
using platform::TheMachine;

// Compared member by member through the defaulted ==, so one EXPECT_EQ checks a whole pixel; int
// members make a failure message print numbers rather than characters.
struct Colour {
    int r = 0, g = 0, b = 0;
    bool operator==(const Colour&) const = default;
};

// Lets gtest print a Colour as (r, g, b) in failure messages.
std::ostream& operator<<(std::ostream& out, const Colour& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// The image is packed row by row, three bytes per pixel in R, G, B order, so a pixel starts at (y
// * width + x) * 3; for (16, 16) in a 640-wide image that is (16 * 640 + 16) * 3 = 30768. The sum
// is formed in size_t. The caller keeps x and y inside the image.
Colour PixelAt(const RgbImage& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

// Column and row count from 1, and each cell takes two bytes, character then attribute; with 80
// columns, cell (3, 2) starts at ((2 - 1) * 80 + 2) * 2 = 164.
void PutCell(int column, int row, uint8_t ch, uint8_t attribute) {
    const int at = ((row - 1) * platform::TextColumns + (column - 1)) * 2;
    TheMachine.text.image[at] = ch;
    TheMachine.text.image[at + 1] = attribute;
}

// Colours of the power-on text mode: DAC registers hold 6-bit values, shown as v * 255 / 63.
constexpr Colour Yellow{255, 255, 85};  // attribute colour 14, DAC register 3Eh
// Each channel is 6-bit and shown as v * 255 / 63: 42 gives 170, and 21 gives Yellow's 85.
constexpr Colour Blue{0, 0, 170};       // attribute colour 1, DAC register 1
constexpr Colour Black{0, 0, 0};

// StartHeadless runs before each test, and image is the render target that each RenderDisplay call
// in a test fills again.
class Display : public testing::Test {
protected:
    void SetUp() override { test_support::StartHeadless(); }
    RgbImage image;
};

// A glyph is 16 bytes, one per scan line, and glyph n starts at n * 16; the checks read blank
// glyphs as all zero and a full block as all 0xFF, and check that each half block is empty in the
// half it lacks.
TEST_F(Display, FontHasTheCodePageGlyphs) {
    const auto glyph = [](int byte) {
        return std::span(platform::Font8x16).subspan(byte * 16, 16);
    };
    // True when every byte of the glyph equals v.
    const auto all = [](auto g, uint8_t v) {
        return std::all_of(g.begin(), g.end(), [v](uint8_t b) { return b == v; });
    };
    EXPECT_TRUE(all(glyph(0), 0x00));
    EXPECT_TRUE(all(glyph(' '), 0x00));
    EXPECT_TRUE(all(glyph(255), 0x00));
    EXPECT_TRUE(all(glyph(219), 0xFF)) << "full block";
    EXPECT_FALSE(all(glyph('A'), 0x00));
    EXPECT_FALSE(all(glyph(176), 0x00)) << "light shade";
    EXPECT_NE(std::ranges::count(glyph(220), 0xFF), 0) << "lower half block";
    EXPECT_EQ(glyph(220)[0], 0) << "lower half block";
    EXPECT_EQ(glyph(223)[15], 0) << "upper half block";
}

// With 8x16 cells, cell (3, 2) covers x 16..23 and y 16..31, so (16, 16) and (23, 31) are its
// corners. In attribute 1Eh the low nibble E is the foreground (yellow) and the high nibble 1 is
// the background (blue). 'A' in column 4 starts at x 24.
TEST_F(Display, TextCellsUseTheFontAndTheAttributeColours) {
    PutCell(3, 2, 219, 0x1E);  // full block, yellow on blue
    PutCell(4, 2, 'A', 0x1E);
    platform::RenderDisplay(image);
    // 80 columns of 8 pixels give 640, and 25 rows of 16 lines give 400.
    ASSERT_EQ(image.width, 640);
    ASSERT_EQ(image.height, 400);
    EXPECT_EQ(PixelAt(image, 16, 16), Yellow);
    EXPECT_EQ(PixelAt(image, 23, 31), Yellow);
    EXPECT_EQ(PixelAt(image, 24, 16), Blue) << "top row of 'A' is empty";
    EXPECT_EQ(PixelAt(image, 15, 16), Black) << "the cell to the left is blank on black";
    // Bit 7 of a glyph row is its leftmost pixel.
    const uint8_t row = platform::Font8x16['A' * 16 + 7];
    // A blank row would make the loop below pass for any rendering, so the row must have lit bits.
    ASSERT_NE(row, 0);
    for (int x = 0; x < 8; ++x) {
        // 0x80 >> x selects bit 7 for x = 0 and bit 0 for x = 7, so the glyph row reads left to
        // right.
        EXPECT_EQ(PixelAt(image, 24 + x, 16 + 7), (row & (0x80 >> x)) ? Yellow : Blue) << x;
    }
}

// Attribute 49h has background 4 and foreground 9, and the palette registers send these to DAC
// registers 40 and 41. Row 25 spans y 384..399. DAC 41 = (63, 0, 1) gives 255, 0, and 1 * 255 / 63
// = 4 after truncation. DAC 40 = (10, 20, 30) gives 40, 80 and 121. The space in column 2 shows
// only background, at x 8.
TEST_F(Display, AttributeColoursGoThroughThePaletteRegisters) {
    TheMachine.vga.attributePalette[4] = 40;
    TheMachine.vga.attributePalette[9] = 41;
    platform::video::LoadDacRegister(40, 10, 20, 30);
    platform::video::LoadDacRegister(41, 63, 0, 1);
    PutCell(1, 25, 219, 0x49);
    PutCell(2, 25, ' ', 0x49);
    platform::RenderDisplay(image);
    EXPECT_EQ(PixelAt(image, 0, 384), (Colour{255, 0, 4}));
    EXPECT_EQ(PixelAt(image, 8, 399), (Colour{40, 80, 121}));
}

// Bit 7 of attribute 9Eh marks blinking. The second RenderDisplay argument picks the phase: in the
// off phase the block's foreground gives way to its background, blue.
TEST_F(Display, BlinkingCharactersShowOnlyInTheOnPhase) {
    PutCell(1, 1, 219, 0x9E);  // blinking yellow on blue
    platform::RenderDisplay(image, true);
    EXPECT_EQ(PixelAt(image, 3, 3), Yellow);
    platform::RenderDisplay(image, false);
    EXPECT_EQ(PixelAt(image, 3, 3), Blue);
}

// The expected lines follow the table below: a shape with both bytes at most 7 is doubled onto 16
// lines (06h..07h gives 12..15, 0 gives 0..1), bit 5 of the high byte hides the cursor, and a
// start after the end shows none.
struct CursorCase {
    uint16_t shape;
    bool blinkOn;
    int firstLine;  // -1 with lastLine -1: no cursor
    int lastLine;
};

TEST_F(Display, CursorIsDrawnInTheCellsForeground) {
    const CursorCase cases[] = {
        {0x0607, true, 12, 15},   // the underline, in old 8-line terms
        {0x000F, true, 0, 15},    // a full block in 16-line terms
        {0x0000, true, 0, 1},     // the top line
        {0x2607, true, -1, -1},   // hidden
        {0x0607, false, -1, -1},  // the blink's off phase
        {0x0906, true, -1, -1},   // start after end
    };
    for (const CursorCase& c : cases) {
        // The mode is set again for every case, so a case does not inherit the previous case's
        // cursor or cell.
        platform::video::SetMode(platform::video::ModeText);
        PutCell(5, 3, ' ', 0x1E);
        platform::text::GotoXY(5, 3);
        TheMachine.text.cursorShape = c.shape;
        // The third argument asks for the cursor; cell (5, 3) covers x 32..39 and y 32..47, and
        // line % 8 samples a different column on each line.
        platform::RenderDisplay(image, c.blinkOn, true);
        for (int line = 0; line < 16; ++line) {
            const bool lit = line >= c.firstLine && line <= c.lastLine;
            EXPECT_EQ(PixelAt(image, 32 + line % 8, 32 + line), lit ? Yellow : Blue)
                << std::hex << c.shape << " line " << std::dec << line;
        }
    }
}

TEST_F(Display, CursorIsNotDrawnUnlessAsked) {
    // The cell is a blank on blue with a full-block shape, so any yellow at its origin would be a
    // cursor drawn without being asked for.
    PutCell(1, 1, ' ', 0x1E);
    TheMachine.text.cursorShape = 0x000F;
    platform::RenderDisplay(image);
    EXPECT_EQ(PixelAt(image, 0, 0), Blue);
}

// Here a pixel is one byte at 320 * y + x, and its value picks the DAC register directly. DAC 7 =
// (63, 32, 1) gives 255, 32 * 255 / 63 = 129 after truncation, and 4. The pixel at (319, 199)
// shows that the last byte of the frame is drawn.
TEST_F(Display, Mode13PixelsGoThroughTheDac) {
    platform::video::SetMode(platform::video::Mode320x200);
    platform::video::LoadDacRegister(7, 63, 32, 1);
    platform::video::WriteByte(320 * 10 + 5, 7);
    platform::video::WriteByte(320 * 199 + 319, 7);
    platform::RenderDisplay(image);
    ASSERT_EQ(image.width, 320);
    ASSERT_EQ(image.height, 200);
    EXPECT_EQ(PixelAt(image, 5, 10), (Colour{255, 129, 4}));
    EXPECT_EQ(PixelAt(image, 319, 199), (Colour{255, 129, 4}));
    EXPECT_EQ(PixelAt(image, 6, 10), Black);
}

// All three modes are 640 pixels wide; rows is the height each one must render.
struct PlanarCase {
    uint8_t mode;
    int rows;
};

// CRTC registers 0Ch and 0Dh give the start address high and low bytes, here 1234h. Rows are 80
// bytes apart (640 / 8). Pixel 10 is in byte 10 / 8 = 1 at bit 7 - 10 % 8 = 5, hence 20h. Bits in
// planes 0 and 2 make colour 1 + 4 = 5, which palette register 5 sends to DAC 50, red. Both
// neighbours must match the background at (0, 0).
TEST_F(Display, PlanarPixelsComeFromTheFourPlanesAtTheStartAddress) {
    for (const PlanarCase c : {PlanarCase{0x0E, 200}, {0x10, 350}, {0x12, 480}}) {
        platform::video::SetMode(c.mode);
        platform::video::WriteCrtc(0x0C, 0x12);
        platform::video::WriteCrtc(0x0D, 0x34);
        TheMachine.vga.attributePalette[5] = 50;
        TheMachine.vga.attributePalette[8] = 51;
        platform::video::LoadDacRegister(50, 63, 0, 0);
        platform::video::LoadDacRegister(51, 0, 63, 0);
        // Pixel (10, 3): byte start + 80 * 3 + 1, bit 5; planes 0 and 2 give colour 5.
        const uint32_t at = 0x1234 + 80 * 3 + 1;
        TheMachine.vga.planes[0][at] = 0x20;
        TheMachine.vga.planes[2][at] = 0x20;
        platform::RenderDisplay(image);
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, c.rows);
        EXPECT_EQ(PixelAt(image, 10, 3), (Colour{255, 0, 0})) << int(c.mode);
        EXPECT_EQ(PixelAt(image, 9, 3), PixelAt(image, 0, 0)) << int(c.mode);
        EXPECT_EQ(PixelAt(image, 11, 3), PixelAt(image, 0, 0)) << int(c.mode);

        // The planes wrap at 64 KiB: the first byte of row 0 is at FFF0h, the
        // seventeenth at 0.
        platform::video::WriteCrtc(0x0C, 0xFF);
        platform::video::WriteCrtc(0x0D, 0xF0);
        TheMachine.vga.planes[3][0] = 0x80;
        platform::RenderDisplay(image);
        // Pixel 128 is byte 16 of row 0: FFF0h + 16 wraps to 0, and the plane 3 bit 80h gives
        // colour 8, which goes through palette register 8 to DAC 51, green.
        EXPECT_EQ(PixelAt(image, 128, 0), (Colour{0, 255, 0})) << int(c.mode);
    }
}

// The directory name includes the process id, so test processes running at once use separate
// directories; TearDown removes it with everything in it.
class DisplayFiles : public Display {
protected:
    void SetUp() override {
        Display::SetUp();
        directory = std::filesystem::temp_directory_path() /
                    ("kavelo-display-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::filesystem::path directory;
};

// libpng's simplified API reads the file back. PNG_FORMAT_RGB yields three bytes per pixel in the
// same layout as RgbImage, so the two pixel vectors compare directly; PNG_IMAGE_SIZE gives 320 *
// 200 * 3 bytes.
TEST_F(DisplayFiles, PngHoldsTheRenderedPixels) {
    platform::video::SetMode(platform::video::Mode320x200);
    platform::video::LoadDacRegister(9, 63, 32, 1);
    platform::video::WriteByte(320 * 2 + 3, 9);
    platform::RenderDisplay(image);
    const std::string path = (directory / "screen.png").string();
    ASSERT_TRUE(platform::WritePng(path, image));

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str()));
    EXPECT_EQ(read.width, 320u);
    EXPECT_EQ(read.height, 200u);
    read.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr));
    EXPECT_EQ(pixels, image.pixels);
    EXPECT_EQ(PixelAt(image, 3, 2), (Colour{255, 129, 4}));
}

// WritePng fails both when the parent folder is missing and when the image is empty, and the empty
// image leaves no file behind.
TEST_F(DisplayFiles, PngThatCannotBeWrittenFails) {
    platform::RenderDisplay(image);
    EXPECT_FALSE(platform::WritePng((directory / "no-such-folder" / "x.png").string(), image));
    EXPECT_FALSE(platform::WritePng((directory / "empty.png").string(), RgbImage{}));
    EXPECT_FALSE(std::filesystem::exists(directory / "empty.png"));
}

// Column 1 holds byte 176, column 2 byte 0 (dumped as a space), column 3 byte 1, column 4 'x', and
// columns 5..79 are the 75 blank cells before column 80. Each of the 25 rows ends in '\n', and
// trailing blanks are kept.
TEST_F(Display, TextDumpIsUtf8OfCodePage437) {
    PutCell(1, 1, 176, 0x1E);
    PutCell(2, 1, 0, 0x1E);
    PutCell(3, 1, 1, 0x1E);
    PutCell(4, 1, 'x', 0x1E);
    PutCell(80, 1, 0xC9, 0x1E);
    PutCell(1, 25, 0xE1, 0x07);
    const std::string dump = platform::TextDump();
    const std::string first = dump.substr(0, dump.find('\n'));
    EXPECT_EQ(first, "\xE2\x96\x91 \xE2\x98\xBAx" + std::string(75, ' ') + "\xE2\x95\x94");
    EXPECT_EQ(std::ranges::count(dump, '\n'), 25);
    EXPECT_EQ(dump.back(), '\n');
    // Searching back from size() - 2 skips the final newline, so the match lands on the newline
    // before the last row.
    EXPECT_EQ(dump.substr(dump.rfind('\n', dump.size() - 2) + 1),
              "\xC3\x9F" + std::string(79, ' ') + "\n");
}

// Each cell is two upper-case hex digits, so a row is 80 * 2 = 160 characters plus '\n', which
// makes 161. Cells not written hold 07, and the newline of row 1 is at offset 160.
TEST_F(Display, AttributeDumpIsUpperCaseHex) {
    PutCell(1, 1, 'a', 0x1E);
    PutCell(80, 25, 'b', 0xCF);
    const std::string dump = platform::AttributeDump();
    ASSERT_EQ(dump.size(), 25u * 161u);
    EXPECT_EQ(dump.substr(0, 6), "1E0707");
    EXPECT_EQ(dump.substr(160, 1), "\n");
    EXPECT_EQ(dump.substr(dump.size() - 5), "07CF\n");
}

// Every byte from 1 to 255 maps to a code point and back to itself; byte 0 is left out of the
// round trip. A code point absent from the table makes UnicodeToCodePage437 return false.
TEST(CodePage437, MapsBothWays) {
    EXPECT_EQ(platform::CodePage437[176], U'\u2591');
    EXPECT_EQ(platform::CodePage437[1], U'\u263A');
    EXPECT_EQ(platform::CodePage437[127], U'\u2302');
    EXPECT_EQ(platform::CodePage437[255], U'\u00A0');
    for (int byte = 1; byte < 256; ++byte) {
        uint8_t back = 0;
        ASSERT_TRUE(platform::UnicodeToCodePage437(platform::CodePage437[byte], back)) << byte;
        EXPECT_EQ(back, byte);
    }
    uint8_t byte = 0;
    EXPECT_TRUE(platform::UnicodeToCodePage437(U' ', byte));
    EXPECT_EQ(byte, ' ');
    EXPECT_FALSE(platform::UnicodeToCodePage437(U'\u20AC', byte));
}

}  // namespace
