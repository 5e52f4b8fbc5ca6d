// pcl2png, the print preview: hand-made PCL streams, the streams KAVELO's
// PaintJet print sends, broken streams, and the tool itself.
#include "tools/lib/pcl_render.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/printer.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "textui/textui.h"
#include "tools/lib/gif_encoder.h"

namespace {

namespace fs = std::filesystem;
using pclrender::Render;
using pclrender::Result;
using pclrender::ToLevel;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
void PrintTo(const Rgb& c, std::ostream* os) {
    *os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

Rgb DotAt(const pclrender::Sheet& sheet, int x, int y) {
    const uint8_t* p = sheet.At(x, y);
    return {p[0], p[1], p[2]};
}

// Converts PCL colour components to 0–255 against the white levels 90, 88 and 85 for red, green
// and blue, so Level(90, 88, 85) is paper white.
Rgb Level(int r, int g, int b) {
    return {ToLevel(r, 90), ToLevel(g, 88), ToLevel(b, 85)};
}

constexpr Rgb Paper{255, 255, 255};

Result RenderText(const std::string& stream) {
    return Render({reinterpret_cast<const uint8_t*>(stream.data()), stream.size()});
}

// Sends red, green and blue as three separate *v commands, then *vI assigns them to the palette
// index.
std::string Define(int r, int g, int b, int index) {
    return "\x1b*v" + std::to_string(r) + "A\x1b*v" + std::to_string(g) + "B\x1b*v" +
           std::to_string(b) + "C\x1b*v" + std::to_string(index) + "I";
}

// One row of four planes of `bytes` bytes each.
std::string Row(const std::vector<std::vector<uint8_t>>& planes) {
    std::string row;
    for (size_t k = 0; k < planes.size(); ++k) {
        // Every plane but the last goes with *b#V, which moves on to the next plane; the last uses
        // *b#W, which ends the row. The number is that plane's byte count.
        row +=
            "\x1b\x1b*b" + std::to_string(planes[k].size()) + (k + 1 < planes.size() ? "V" : "W");
        row.append(planes[k].begin(), planes[k].end());
    }
    return row;
}

TEST(PclRender, LevelsAgainstPaperWhite) {
    EXPECT_EQ(ToLevel(90, 90), 255);
    EXPECT_EQ(ToLevel(85, 85), 255);
    // ToLevel scales by 255 / white and rounds: 4 * 255 / 90 = 11.3 gives 11, and 45 * 255 / 90 =
    // 127.5 gives 128. Values past white or below zero clamp to 255 or 0.
    EXPECT_EQ(ToLevel(4, 90), 11);
    EXPECT_EQ(ToLevel(45, 90), 128);
    EXPECT_EQ(ToLevel(0, 88), 0);
    EXPECT_EQ(ToLevel(120, 90), 255);
    EXPECT_EQ(ToLevel(-3, 90), 0);
}

TEST(PclRender, DotsTakeTheColourOfTheirIndex) {
    // Index 5 (planes 1 and 3) red, index 8 (plane 4) blue, index 0 green.
    const std::string stream = "\x1b*t90R\x1b&a320H\x1b*r1A\x1b*r4U\x1b*r12S" +
                               Define(4, 88, 6, 0) + Define(90, 4, 6, 5) + Define(4, 4, 85, 8) +
                               Row({{0x80, 0x10}, {0, 0}, {0x80, 0}, {0x40, 0xFF}}) + "\x1b*r1B";
    const Result result = RenderText(stream);
    ASSERT_EQ(result.sheets.size(), 1u);
    const auto& sheet = result.sheets[0];
    EXPECT_EQ(sheet.width, 12);  // the raster width cuts the 16 dots sent
    EXPECT_EQ(sheet.height, 1);
    // Dot 0 has bit 0x80 set in planes 1 and 3, so index 1 + 4 = 5. Dot 1 has bit 0x40 in plane 4,
    // so index 8. Dot 2 has no bits, so index 0.
    EXPECT_EQ(DotAt(sheet, 0, 0), Level(90, 4, 6));
    EXPECT_EQ(DotAt(sheet, 1, 0), Level(4, 4, 85));
    EXPECT_EQ(DotAt(sheet, 2, 0), Level(4, 88, 6));
    // Dot 11 is bit 0x10 of the second bytes, set in plane 1 and plane 4, so index 1 + 8 = 9.
    EXPECT_EQ(DotAt(sheet, 11, 0), Level(4, 4, 6));  // index 9, never defined: black
    EXPECT_FALSE(result.truncated);
}

TEST(PclRender, CombinedAndUnknownCommandsReadAsTheSame) {
    const std::string plain = "\x1b*t90R\x1b*r1A\x1b*r4U\x1b*r8S" + Define(10, 20, 30, 1) +
                              Row({{0xF0}, {0}, {0}, {0}}) + "\x1b*r1B";
    // Unknown commands, one with data holding an ESC, a combined palette
    // definition, and text.
    const std::string decorated = std::string("\x1b&l0O\x1b(s0p12H\x1b") + "9\x1b*c3W\x1b*b" +
                                  "hello\x1b*t90R\x1b*r1A\x1b*r4U\x1b*r8S\x1b*v10a20b30c1I" +
                                  Row({{0xF0}, {0}, {0}, {0}}) + "\x1b*r1B";
    const Result a = RenderText(plain);
    const Result b = RenderText(decorated);
    ASSERT_EQ(a.sheets.size(), 1u);
    ASSERT_EQ(b.sheets.size(), 1u);
    // The whole sheets must match, not just the single dot checked next.
    EXPECT_EQ(a.sheets[0].rgb, b.sheets[0].rgb);
    // 0xF0 sets dots 0 to 3 in plane 1 only, so dot 3 has index 1.
    EXPECT_EQ(DotAt(b.sheets[0], 3, 0), Level(10, 20, 30));
    EXPECT_EQ(b.skippedCommands, 5);  // &l O, (s p and H, 9, *c W
}

TEST(PclRender, PassesOverTheSameAreaCombineAsInk) {
    // Two passes from the top of the area; white is paper, two inks multiply.
    auto pass = [](int r, int g, int b, uint8_t plane1) {
        // Each pass rewinds to the same spot, 320 decipoints across and 0 down. It defines index 0
        // as paper white, so its blank dots leave the other pass's ink untouched.
        return "\x1b&a320H\x1b&a0V\x1b*r1A\x1b*r4U\x1b*r8S" + Define(90, 88, 85, 0) +
               Define(r, g, b, 1) + Row({{plane1}, {0}, {0}, {0}}) + Row({{0}, {0}, {0}, {0}}) +
               "\x1b*r1B";
    };
    const Result result =
        RenderText("\x1b*t90R" + pass(45, 88, 85, 0xC0) + pass(90, 44, 85, 0x60) + "\x1b*r1B");
    ASSERT_EQ(result.sheets.size(), 1u);
    const auto& sheet = result.sheets[0];
    // The two passes overlap rather than stack, so the sheet stays two rows high.
    EXPECT_EQ(sheet.blocks, 2);
    EXPECT_EQ(sheet.height, 2);
    EXPECT_EQ(DotAt(sheet, 0, 0), Level(45, 88, 85));
    // 0xC0 and 0x60 share dot 1. (128,255,255) times (255,128,255), divided by 255 per channel,
    // gives (128,128,255).
    EXPECT_EQ(DotAt(sheet, 1, 0), (Rgb{128, 128, 255}));  // both inks
    EXPECT_EQ(DotAt(sheet, 2, 0), Level(90, 44, 85));
    EXPECT_EQ(DotAt(sheet, 3, 0), Paper);
    EXPECT_EQ(DotAt(sheet, 0, 1), Paper);
}

TEST(PclRender, EachPrintIsASheetOfItsOwn) {
    const std::string print = "\x1b*t90R\x1b&a320H\x1b&a0V\x1b*r1A\x1b*r4U\x1b*r8S" +
                              Define(4, 4, 6, 0) + Row({{0}, {0}, {0}, {0}}) + "\x1b*r1B";
    // A print stopped at its first row sends no rows and shows nothing.
    const std::string stopped = "\x1b*t90R\x1b&a320H\x1b&a0V\x1b*r1A\x1b*r4U\x1b*r639S\x1b*r1B";
    // Two complete prints give two sheets, and the stopped print between them adds none.
    EXPECT_EQ(RenderText(print + print).sheets.size(), 2u);
    EXPECT_EQ(RenderText(print + stopped + print).sheets.size(), 2u);
    EXPECT_TRUE(RenderText(stopped).sheets.empty());
    // Blocks one below the other, with no new print between them, are two too.
    const std::string block = "\x1b*r1A\x1b*r4U\x1b*r8S" + Row({{1}, {0}, {0}, {0}}) + "\x1b*r1B";
    EXPECT_EQ(RenderText("\x1b*t90R" + block + block).sheets.size(), 2u);
}

TEST(PclRender, BrokenStreamsEndCleanly) {
    const std::string stream = "\x1b*t90R\x1b&a320H\x1b*r1A\x1b*r4U\x1b*r16S" +
                               Define(90, 4, 6, 3) +
                               Row({{0xFF, 0x0F}, {0xF0, 0xFF}, {0, 0}, {0, 0}}) + "\x1b*r1B";
    // Every prefix, the empty one included, must render and never yield more than the stream's one
    // sheet.
    for (size_t cut = 0; cut < stream.size(); ++cut) {
        const Result result = RenderText(stream.substr(0, cut));
        EXPECT_LE(result.sheets.size(), 1u);
    }
    // find gives the position of '*', so +5 keeps the four command bytes and one of the last
    // plane's two data bytes, leaving the row short.
    EXPECT_TRUE(RenderText(stream.substr(0, stream.find("*b2W") + 5)).truncated);
    // Random bytes, ESC-rich, and huge numbers, neither crash nor run away.
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        std::string noise(200, '\0');
        for (char& c : noise)
            c = (random() % 4 == 0) ? '\x1b' : char("*b&vrtaAVWS0123456789-+."[random() % 24]);
        RenderText(noise);
    }
    // A width far beyond int range and a negative byte count must still give one sheet, with its
    // width held to 4096 dots or fewer.
    const Result huge = RenderText("\x1b*r99999999999S\x1b*b2W\xff\xff\x1b*b-5W\x1b*r1B");
    ASSERT_EQ(huge.sheets.size(), 1u);
    EXPECT_LE(huge.sheets[0].width, 4096);
}

// ---- KAVELO's own streams -------------------------------------------------------

class KaveloStreamTest : public ::testing::Test {
protected:
    // PrintPicture fills this and PrintedColour and the tests read it back, so PrintPicture has to
    // run first.
    gifenc::Image image;

    // The stream of a print of a picture with these colours, Enter at the prompt.
    std::string PrintPicture(int width, int height, int colours) {
        // Brings up the headless machine and the subsystems the print path needs before a picture
        // can be loaded.
        test_support::StartHeadless();
        textui::InitUserInterface();
        picture::InitRowOffsets();
        printing::OpenPrinterChannel();
        picture::InitPages();
        image = {width, height, std::vector<uint8_t>(size_t(width) * height), {}};
        for (int i = 0; i < colours; ++i)
            image.palette.push_back({uint8_t(i * 53), uint8_t(i * 97), uint8_t(255 - i)});
        for (size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = uint8_t((i * 7 + i / width) % colours);
        std::vector<uint8_t> gif;
        EXPECT_TRUE(gifenc::Encode(image, {}, gif));
        platform::dos::AddMemoryFile("PREVIEW.GIF", gif);
        EXPECT_TRUE(picture::LoadPicture("PREVIEW", picture::DisplayMcga));
        // Clears earlier printer output so the returned bytes are this print's alone. Enter is
        // queued before PaintJetPrint so that it answers the prompt.
        platform::printer::ForgetWritten();
        platform::keyboard::PushCharacter(textui::KeyEnter);
        printing::PaintJetPrint();
        const auto& sent = platform::printer::Written();
        return std::string(sent.begin(), sent.end());
    }

    // The print's colour of picture colour c, as the preview shows it.
    Rgb PrintedColour(int c) const {
        const auto& rgb = image.palette[c];
        // Palette bytes drop to 6 bits, then scale to the print's ranges. For example, red 255
        // gives 63, and 63 * 1.365 = 85.99 truncates to 85. Adding 4 gives 89, and ToLevel(89, 90)
        // makes that 252.
        return Level(int(rgb.r / 4 * 1.365) + 4, int(rgb.g / 4 * 1.333) + 4,
                     int(rgb.b / 4 * 1.25) + 6);
    }
};

TEST_F(KaveloStreamTest, SinglePassPreviewShowsEachPixelAsTwoByTwoDots) {
    // 30 by 12 pixels at two dots each fill the first 60 dots of 24 rows in a 640-dot raster.
    const Result result = RenderText(PrintPicture(30, 12, 16));
    ASSERT_EQ(result.sheets.size(), 1u);
    const auto& sheet = result.sheets[0];
    EXPECT_EQ(sheet.width, 640);
    EXPECT_EQ(sheet.height, 24);
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 640; ++x) {
            // Past the picture the dots keep index 0, colour 0's.
            const int c = x < 60 ? image.pixels[size_t(y / 2) * 30 + x / 2] : 0;
            ASSERT_EQ(DotAt(sheet, x, y), PrintedColour(c)) << x << "," << y;
        }
    }
}

TEST_F(KaveloStreamTest, MultiPassPreviewCombinesThePasses) {
    const Result result = RenderText(PrintPicture(330, 6, 64));  // wide: one dot a pixel
    ASSERT_EQ(result.sheets.size(), 1u);
    const auto& sheet = result.sheets[0];
    // The print arrives as five blocks over the same rows, combined as ink like the passes above.
    EXPECT_EQ(sheet.blocks, 5);
    EXPECT_EQ(sheet.width, 639);  // the passes' raster width cuts the last dot
    EXPECT_EQ(sheet.height, 12);  // 200 rows or fewer go twice
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 639; ++x) {
            // Past the width the pages hold colour 0, which pass 0 prints.
            const int c = x < 330 ? image.pixels[size_t(y / 2) * 330 + x] : 0;
            ASSERT_EQ(DotAt(sheet, x, y), PrintedColour(c)) << x << "," << y;
        }
    }
}

// ---- The tool ----------------------------------------------------------------------

TEST(Pcl2Png, WritesOnePngPerPrint) {
    test_support::TempDir dir;
    const std::string print = "\x1b*t90R\x1b&a320H\x1b&a0V\x1b*r1A\x1b*r4U\x1b*r8S" +
                              Define(90, 4, 6, 0) + Row({{0}, {0}, {0}, {0}}) + "\x1b*r1B";
    test_support::WriteFile(dir.path() / "out.pcl", print + print);
    test_support::WriteFile(dir.path() / "text.pcl", "no graphics here\f");
    // KAVELO_TOOLS_DIR is a macro naming the directory of the built tools.
    const std::string tool = std::string(KAVELO_TOOLS_DIR) + "/pcl2png";

    // Output files are named from the input's stem plus a one-based print number.
    auto result = test_support::RunProgram(tool, {"out.pcl"}, dir.path(), {});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    for (const char* name : {"out-1.png", "out-2.png"}) {
        test_support::PngImage png;
        ASSERT_TRUE(test_support::ReadPng((dir.path() / name).string(), png)) << name;
        EXPECT_EQ(png.width, 8);
        EXPECT_EQ(png.height, 1);
        // Index 0 is (90, 4, 6), which gives 255, then 4 * 255 / 88 = 11.6 rounded to 12, then 6 *
        // 255 / 85 = 18.
        EXPECT_EQ(png.At(0, 0), (test_support::PngImage::Pixel{255, 12, 18}));
    }
    // A second argument replaces the stem as the output prefix.
    EXPECT_EQ(test_support::RunProgram(tool, {"out.pcl", "preview"}, dir.path(), {}).exitCode, 0);
    EXPECT_TRUE(fs::exists(dir.path() / "preview-1.png"));

    result = test_support::RunProgram(tool, {"text.pcl"}, dir.path(), {});
    // Exit status 1 means the file was read but held no raster. Status 2 covers a missing file or
    // no arguments.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.output.find("no raster graphics"), std::string::npos);
    EXPECT_EQ(test_support::RunProgram(tool, {"missing.pcl"}, dir.path(), {}).exitCode, 2);
    EXPECT_EQ(test_support::RunProgram(tool, {}, dir.path(), {}).exitCode, 2);
}

}  // namespace
