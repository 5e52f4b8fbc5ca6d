// The PaintJet raster print, byte for byte: each stream is checked against a
// model written from the picture's pixels, independently of the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/printer.h"
#include "machine/settings.h"
#include "machine/text_screen.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/run_program.h"
#include "textui/textui.h"
#include "tools/lib/gif_encoder.h"

namespace {

using namespace printing;

// ---- The model ------------------------------------------------------------------

std::string Number(int n) {
    return std::to_string(n);
}

std::string PaletteDefinition(int r, int g, int b, int index) {
    return "\x1b*v" + Number(r) + "A\x1b*v" + Number(g) + "B\x1b*v" + Number(b) + "C\x1b*v" +
           Number(index) + "I";
}

// The print's colour scale in exact integer arithmetic: 1.365, 1.333 and 1.25.
std::string PrintColourDefinition(const gifenc::Rgb& c, int index) {
    // Integer division by 4 drops the two low bits of each 8-bit level, leaving 0 to 63.
    const int r = c.r / 4, g = c.g / 4, b = c.b / 4;
    // Red 12 becomes 3, then 3 * 1365 / 1000 = 4, plus 4 gives 8. Blue 252 becomes 63, then 63 *
    // 125 / 100 = 78, plus 6 gives 84. Black comes out as (4, 4, 6).
    return PaletteDefinition(r * 1365 / 1000 + 4, g * 1333 / 1000 + 4, b * 125 / 100 + 6, index);
}

// Paper white is index 0 in every pass of a multi-pass print, and it fills the indexes that a pass
// leaves unused.
const std::string White = PaletteDefinition(90, 88, 85, 0);

// One raster row of 640 dot indexes: three "V" planes and a "W" plane.
std::string RasterRow(const std::array<int, 640>& dots) {
    std::string row;
    // Plane k carries bit k of each dot's index. The first three planes end their command in V and
    // the last in W, so each plane is 7 command bytes plus 80 data bytes, 87 in all, and a row is
    // 348 bytes.
    for (int k = 0; k < 4; ++k) {
        row += std::string("\x1b\x1b*b80") + (k < 3 ? "V" : "W");
        for (int byte = 0; byte < 80; ++byte) {
            int value = 0;
            for (int bit = 0; bit < 8; ++bit)
                value |= ((dots[byte * 8 + bit] >> k) & 1) << (7 - bit);
            row += char(value);
        }
    }
    return row;
}

// What the printer receives for `image` loaded with all its colours, the
// pages holding `capacity` rows. `shift` maps colour c to index c + shift.
std::string RowsOfPass(const gifenc::Image& image, int shift, int capacity) {
    // Pictures up to 320 pixels wide get two dots a pixel across the 640, and they stop after 200
    // rows. Wider pictures get one dot a pixel and stop at the page capacity.
    const bool narrow = image.width <= 320;
    const int rows = std::min(image.height, narrow ? 200 : capacity);
    // Each row is sent twice for narrow pictures and for any picture of 200 rows or fewer.
    const bool twice = narrow || image.height <= 200;
    std::string out;
    for (int r = 0; r < rows; ++r) {
        std::array<int, 640> dots{};
        // A wide picture covers all 640 dots, and columns past its width take colour 0. A narrow
        // one leaves the dots past its width at index 0.
        for (int c = 0; c < (narrow ? image.width : 640); ++c) {
            const int colour = c < image.width ? image.pixels[size_t(r) * image.width + c] : 0;
            const int v = colour + shift;
            // With shift 1 - 15p, pass p prints colours 15p to 15p + 14 as indexes 1 to 15. In
            // pass 2, colours 30 and 31 become 1 and 2. Every other dot stays at index 0.
            if (v < 1 || v > 15) continue;
            if (narrow) {
                dots[2 * c] = dots[2 * c + 1] = v;
            } else {
                dots[c] = v;
            }
        }
        const std::string row = RasterRow(dots);
        out += twice ? row + row : row;
    }
    return out;
}

std::string ExpectedStream(const gifenc::Image& image, int capacity = 800) {
    // The table size is a power of two from gifenc::TableBits. Entries past the palette are the
    // default Rgb, which prints as (4, 4, 6).
    const int colours = 1 << gifenc::TableBits(image.palette.size());
    auto colourOf = [&](int j) {
        return j < int(image.palette.size()) ? image.palette[j] : gifenc::Rgb{};
    };
    std::string s = "\x1b*t90R";
    // Up to 16 colours fit in one pass: it is 640 dots wide and defines all 16 indexes from the
    // picture. Larger tables take several passes, each 639 dots wide, each moved back to the top,
    // with index 0 set to paper white.
    if (colours < 17) {
        s += "\x1b&a320H\x1b*r1A\x1b*r4U\x1b*r640S";
        for (int j = 0; j < 16; ++j) s += PrintColourDefinition(colourOf(j), j);
        return s + RowsOfPass(image, 0, capacity) + "\x1b*r1B";
    }
    // The number of passes is colours / 15 + 1: 32 colours take 3, 64 take 5, 128 take 9 and 256
    // take 18.
    for (int p = 0; p <= colours / 15; ++p) {
        s += "\x1b&a320H\x1b&a0V\x1b*r1A\x1b*r4U\x1b*r639S" + White;
        for (int k = 1; k <= 15; ++k) {
            const int j = 15 * p + k - 1;
            // In the last pass of 32 colours, j runs to 44, so indexes 3 to 15 are set to paper
            // white.
            s += j < colours ? PrintColourDefinition(colourOf(j), k)
                             : PaletteDefinition(90, 88, 85, k);
        }
        s += RowsOfPass(image, 1 - 15 * p, capacity) + "\x1b*r1B";
    }
    // Each pass ends with its own "\x1b*r1B", so a multi-pass stream ends with two of them in a
    // row.
    return s + "\x1b*r1B";
}

// ---- Pictures -------------------------------------------------------------------

gifenc::Image MakeImage(int width, int height, int colours, uint32_t seed = 7) {
    gifenc::Image image{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
    uint32_t state = seed;
    // A linear congruential step that keeps the upper 16 bits. The uint8_t casts below keep only
    // the low 8 of those. The same seed always gives the same picture.
    auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 16; };
    for (int i = 0; i < colours; ++i) {
        image.palette.push_back({uint8_t(next()), uint8_t(next()), uint8_t(next())});
    }
    // Taking the value modulo `colours` keeps every pixel inside the palette.
    for (auto& pixel : image.pixels) pixel = uint8_t(next() % colours);
    return image;
}

class PaintJetPrintTest : public ::testing::Test {
protected:
    void SetUp() override { Start(""); }

    // Called again by tests that loop, so that every case starts from a fresh machine.
    // ForgetWritten then empties the record of printer bytes, so that Written holds only what the
    // next print sends.
    void Start(std::string_view script) {
        test_support::StartHeadless(script);
        textui::InitUserInterface();
        picture::InitRowOffsets();
        OpenPrinterChannel();
        picture::InitPages();
        platform::printer::ForgetWritten();
        platform::text::GotoXY(10, 5);
    }

    void Load(const gifenc::Image& image) {
        std::vector<uint8_t> gif;
        // ASSERT_* in a void helper only returns from it; the test goes on after a failed load.
        ASSERT_TRUE(gifenc::Encode(image, {}, gif));
        platform::dos::AddMemoryFile("PRINTME.GIF", gif);
        ASSERT_TRUE(picture::LoadPicture("PRINTME ", picture::DisplayMcga));
    }

    // Enter at the prompt, then any keys that wait for the row tests.
    std::string Print(std::initializer_list<uint8_t> keysDuringPrint = {}) {
        // Enter goes into the queue first and answers the prompt; the keys after it are left for
        // the checks made between rows.
        platform::keyboard::PushCharacter(textui::KeyEnter);
        for (uint8_t key : keysDuringPrint) platform::keyboard::PushCharacter(key);
        PaintJetPrint();
        const auto& sent = platform::printer::Written();
        return std::string(sent.begin(), sent.end());
    }
};

// ---- The streams --------------------------------------------------------------------

struct StreamCase {
    const char* name;
    int width, height, colours;
};

TEST_F(PaintJetPrintTest, StreamsMatchTheModel) {
    const StreamCase cases[] = {
        {"16 colours, one pass", 320, 200, 16},
        {"2 colours, narrower than 320", 100, 30, 2},
        {"32 colours, three passes", 320, 200, 32},
        {"256 colours, eighteen passes", 320, 200, 256},
        {"320 columns: doubled dots", 320, 12, 16},
        {"321 columns: one dot a pixel, rows twice", 321, 12, 16},
        {"wide, 200 rows: every row twice", 400, 200, 4},
        {"wide, 201 rows: every row once", 400, 201, 4},
        {"wide multi-pass: columns past the width print in colour 0", 330, 3, 64},
        {"narrow and taller than 200: stops after row 200", 320, 230, 8},
        // The layout in page 2 is made once: a second pass would read it back.
        {"narrow, tall, several passes", 120, 260, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start("");
        const auto image = MakeImage(c.width, c.height, c.colours);
        Load(image);
        // RowCapacity makes the model cut wide, tall pictures where the pages end. Using == inside
        // EXPECT_TRUE keeps gtest from printing the long binary streams on a mismatch.
        EXPECT_TRUE(Print() == ExpectedStream(image, picture::RowCapacity));
    }
}

TEST_F(PaintJetPrintTest, PassesAndTheirWhiteIndexes) {
    struct Case {
        int colours, passes;
    };
    for (const Case c :
         {Case{2, 1}, Case{16, 1}, Case{32, 3}, Case{64, 5}, Case{128, 9}, Case{256, 18}}) {
        Start("");
        Load(MakeImage(8, 2, c.colours));
        const std::string sent = Print();
        int starts = 0;
        // Counts every "\x1b*r1A", one per pass.
        for (size_t at = sent.find("\x1b*r1A"); at != std::string::npos;
             at = sent.find("\x1b*r1A", at + 1))
            ++starts;
        EXPECT_EQ(starts, c.passes) << c.colours;
        // Closed twice at the end of several passes, once after a single one.
        EXPECT_EQ(sent.ends_with("\x1b*r1B\x1b*r1B"), c.passes > 1) << c.colours;
    }

    // With 32 colours, pass 2 takes colours 30 and 31 as indexes 1 and 2, and
    // makes indexes 3 to 15 white.
    Start("");
    const auto image = MakeImage(8, 2, 32);
    Load(image);
    const std::string sent = Print();
    size_t pass2 = sent.find("\x1b*r639S");
    pass2 = sent.find("\x1b*r639S", pass2 + 1);
    // The third "\x1b*r639S" belongs to pass 2. The + 7 steps past the command, which is 7 bytes
    // long, to reach the white definition.
    pass2 = sent.find("\x1b*r639S", pass2 + 1) + 7;
    std::string expected = White + PrintColourDefinition(image.palette[30], 1) +
                           PrintColourDefinition(image.palette[31], 2);
    for (int k = 3; k <= 15; ++k) expected += PaletteDefinition(90, 88, 85, k);
    EXPECT_EQ(sent.substr(pass2, expected.size()), expected);
}

TEST_F(PaintJetPrintTest, PrintColourIsTheFloatingPointScale) {
    // Red 3 (12 in the file) is 8 here; the preview's integer conversion gives 7.
    auto image = MakeImage(4, 1, 2);
    // Worked through PrintColourDefinition, (12, 252, 252) gives (8, 87, 84).
    image.palette[1] = {12, 252, 252};
    Load(image);
    const std::string sent = Print();
    EXPECT_NE(sent.find(PaletteDefinition(8, 87, 84, 1)), std::string::npos);
    // A 2-colour picture still defines all 16 indexes in its single pass, and the unused ones
    // print as black.
    EXPECT_NE(sent.find(PaletteDefinition(4, 4, 6, 15)), std::string::npos);  // past ColourCount
}

TEST_F(PaintJetPrintTest, EscAtTheFirstRowTestEndsWithOneEndCommand) {
    const auto image = MakeImage(320, 200, 256);
    Load(image);
    const std::string sent = Print({textui::KeyEsc});
    // Only pass 0's header and its colours 0 to 14 as indexes 1 to 15; Esc comes before any row.
    std::string expected = "\x1b*t90R\x1b&a320H\x1b&a0V\x1b*r1A\x1b*r4U\x1b*r639S" + White;
    for (int k = 1; k <= 15; ++k) expected += PrintColourDefinition(image.palette[k - 1], k);
    EXPECT_TRUE(sent == expected + "\x1b*r1B");
    // After the print ends, the picture's pixels are read from the screen again.
    EXPECT_EQ(picture::PixelSource, picture::TheScreen);
}

TEST_F(PaintJetPrintTest, OtherKeysAreDroppedWhilePrinting) {
    const auto image = MakeImage(40, 3, 16);
    Load(image);
    // 'x' and ' ' are consumed without changing a byte, and the queue is left empty.
    EXPECT_TRUE(Print({'x', ' '}) == ExpectedStream(image));
    EXPECT_TRUE(platform::keyboard::QueueEmpty());
}

TEST_F(PaintJetPrintTest, EscAtThePromptSendsNothingAndRestoresTheScreen) {
    Load(MakeImage(40, 3, 16));
    std::array<uint8_t, platform::TextImageBytes> before, after;
    platform::text::ReadImage(before);
    platform::keyboard::PushCharacter(textui::KeyEsc);
    PaintJetPrint();
    platform::text::ReadImage(after);
    EXPECT_TRUE(platform::printer::Written().empty());
    // Esc at the prompt leaves the text screen as it was and pops every screen it pushed.
    EXPECT_TRUE(before == after);
    EXPECT_EQ(textui::ScreenStack.depth, 0);
}

TEST_F(PaintJetPrintTest, ThePromptWaitsForEnterOrEsc) {
    test_support::TempDir dir;
    const auto dump = (dir.path() / "prompt.txt").string();
    // x and Space come before the dump, so the prompt must still be showing; only Enter then
    // starts the print.
    Start("key x\nkey Space\ndump text " + dump + "\nkey Enter\n");
    Load(MakeImage(40, 3, 16));
    PaintJetPrint();
    const std::string screen = test_support::ReadFile(dump);
    for (const char* line :
         {"Make sure your HP PaintJet is online.", "Press ENTER to paint", "Or ESC to abort"}) {
        EXPECT_NE(screen.find(line), std::string::npos) << screen;
    }
    EXPECT_FALSE(platform::printer::Written().empty());  // x and Space were ignored
}

TEST_F(PaintJetPrintTest, RasterBytesReachTheFileUnchanged) {
    test_support::TempDir dir;
    const auto file = dir.path() / "paintjet.pcl";
    const std::string saved = platform::TheSettings.printer;
    // Sends the printer to a file for this test. The old setting is put back and the printer
    // reopened afterwards, so later tests get the usual printer.
    platform::TheSettings.printer = file.string();
    platform::printer::Open();
    // Plane 1 of the first row: 26, 13 and 10 (a wide picture, one dot a pixel).
    gifenc::Image image{321, 1, std::vector<uint8_t>(321), {{0, 0, 0}, {255, 255, 255}}};
    // Dots 3, 4 and 6 give 0x10 + 0x08 + 0x02 = 26. Dots 12, 13 and 15 give 8 + 4 + 1 = 13. Dots
    // 20 and 22 give 8 + 2 = 10.
    for (int c : {3, 4, 6, 8 + 4, 8 + 5, 8 + 7, 16 + 4, 16 + 6}) image.pixels[c] = 1;
    Load(image);
    Print();
    platform::printer::Close();
    platform::TheSettings.printer = saved;
    platform::printer::Open();

    const std::string written = test_support::ReadFile(file);
    const std::string expected = ExpectedStream(image);
    // ends_with ignores anything written to the file before the print.
    ASSERT_TRUE(written.ends_with(expected));
    const size_t plane1 = written.find("\x1b\x1b*b80V") + 7;
    // 13 and 10 are carriage return and line feed in ASCII, and 26 is Ctrl-Z. The file must hold
    // them exactly as sent.
    EXPECT_EQ(written.substr(plane1, 4), std::string("\x1a\r\n\0", 4));
}

// ---- The plane rows --------------------------------------------------------------

TEST(PlaneRows, SplitSetAndClear) {
    // The first three values are bits 0 to 2, and the last is the rest shifted right by 3: 200
    // gives 0, 0, 0 and 25.
    EXPECT_EQ(SplitColourBits(0), (ColourBits{0, 0, 0, 0}));
    EXPECT_EQ(SplitColourBits(5), (ColourBits{1, 0, 1, 0}));
    EXPECT_EQ(SplitColourBits(15), (ColourBits{1, 1, 1, 1}));
    EXPECT_EQ(SplitColourBits(200), (ColourBits{0, 0, 0, 25}));

    PlaneRowSet rows;
    ClearPlaneRows(rows, 0xA5);
    for (const auto& row : rows)
        EXPECT_TRUE(std::all_of(row.begin(), row.end(), [](uint8_t b) { return b == 0xA5; }));
    ClearPlaneRows(rows, 0);
    // 9 is 1001 in binary, so byte 0's top bit is set in planes 0 and 3.
    SetPlaneDot(0, SplitColourBits(9), rows);    // leftmost dot: the top bit of byte 0
    SetPlaneDot(15, SplitColourBits(6), rows);   // rightmost dot of byte 1
    SetPlaneDot(639, SplitColourBits(1), rows);  // the last dot printed
    // 2 adds plane 1's top bit to byte 0; plane 2 stays 0.
    SetPlaneDot(0, SplitColourBits(2), rows);    // bits are only added
    EXPECT_EQ(rows[0][0], 0x80);
    EXPECT_EQ(rows[1][0], 0x80);
    EXPECT_EQ(rows[3][0], 0x80);
    EXPECT_EQ(rows[1][1], 0x01);
    EXPECT_EQ(rows[2][1], 0x01);
    EXPECT_EQ(rows[0][79], 0x01);
    EXPECT_EQ(rows[2][0], 0);
}

TEST(PlaneRows, SendWritesVPlanesThenAW) {
    test_support::StartHeadless();
    OpenPrinterChannel();
    PlaneRowSet rows{};
    rows[0][0] = 0x1B;
    rows[1][0] = 0xFF;
    rows[1][1] = 0x42;
    struct Case {
        uint16_t dots, planes;
        std::string expected;
    };
    const Case cases[] = {
        {8, 1, std::string("\x1b\x1b*b1W\x1b")},
        {9, 2, std::string("\x1b\x1b*b2V\x1b\0\x1b\x1b*b2W\xff\x42", 16)},
        {640, 4, ""},
    };
    for (const auto& c : cases) {
        platform::printer::ForgetWritten();
        SendPlaneRows(c.dots, c.planes, rows);
        const auto& sent = platform::printer::Written();
        const std::string got(sent.begin(), sent.end());
        if (c.expected.empty()) {
            // 640 dots across 4 planes come to 4 * 87 = 348 bytes, and the W plane starts at byte
            // 261.
            EXPECT_EQ(got.size(), 348u);
            EXPECT_EQ(got.substr(0, 7), "\x1b\x1b*b80V");
            EXPECT_EQ(got.substr(3 * 87, 7), "\x1b\x1b*b80W");
        } else {
            EXPECT_EQ(got, c.expected) << c.dots;
        }
    }
}

}  // namespace
