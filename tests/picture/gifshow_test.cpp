// The gifshow tool, run as a person runs it: the display it writes for each
// display mode, what it prints, and its exit codes.
#include <gtest/gtest.h>

#include <string>

#include "tests/picture/gif_bytes.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace picture_test;

const std::string GifShow = std::string(KAVELO_TOOLS_DIR) + "/gifshow";

// A picture 400 wide: shown in 256 colours in the MCGA setting, in 16 colours
// by Smart. Column x is colour x / 25 (16 colours), so the 16-colour screen
// shows the colours exactly.
gifenc::Image Stripes() {
    gifenc::Image image = MakeImage(400, 150, 16, [](int x, int) { return uint8_t(x / 25); });
    for (int i = 0; i < 16; ++i) image.palette[i] = {uint8_t(16 * i), uint8_t(255 - 16 * i), 128};
    return image;
}

// The 8-bit colour a 6-bit DAC value shows.
uint8_t Shown(uint8_t eightBit) {
    return uint8_t((eightBit / 4) * 255 / 63);
}

class GifShowTool : public testing::Test {
protected:
    test_support::TempDir dir;
    std::string picture = (dir.path() / "Stripes.gif").string();
    std::string png = (dir.path() / "out.png").string();

    void SetUp() override { ASSERT_TRUE(gifenc::WriteFile(picture, Encode(Stripes()))); }

    test_support::RunResult Show(std::vector<std::string> arguments) {
        return test_support::RunProgram(GifShow, arguments, dir.path(), {});
    }
};

TEST_F(GifShowTool, ShowsEachDisplayMode) {
    struct Case {
        std::vector<std::string> mode;
        std::string printedMode;
        int width, height;
        int lastColumn;  // the rightmost picture column on the screen
    };
    const Case cases[] = {
        {{"mcga"}, "mode 13h", 320, 200, 319},
        {{}, "mode 0Eh", 640, 200, 399},  // Smart: wider than 320
        {{"vga"}, "mode 0Eh", 640, 200, 399},
    };
    const gifenc::Image image = Stripes();
    for (const Case& c : cases) {
        std::vector<std::string> arguments{picture, png};
        arguments.insert(arguments.end(), c.mode.begin(), c.mode.end());
        const auto run = Show(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.printedMode), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("width 400"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("height 150"), std::string::npos) << run.output;
        test_support::PngImage shown;
        ASSERT_TRUE(test_support::ReadPng(png, shown));
        EXPECT_EQ(shown.width, c.width);
        EXPECT_EQ(shown.height, c.height);
        for (int x : {0, 30, 200, c.lastColumn}) {
            const gifenc::Rgb colour = image.palette[x / 25];
            const test_support::PngImage::Pixel expected{Shown(colour.r), Shown(colour.g),
                                                         Shown(colour.b)};
            EXPECT_EQ(shown.At(x, 149), expected) << c.printedMode << " column " << x;
        }
    }
}

TEST_F(GifShowTool, NotAPictureAndBadUsage) {
    const std::string text = (dir.path() / "text.gif").string();
    test_support::WriteFile(text, "this is not a picture");
    EXPECT_EQ(Show({text, png}).exitCode, 1);
    EXPECT_EQ(Show({(dir.path() / "missing.gif").string(), png}).exitCode, 1);
    EXPECT_EQ(Show({picture}).exitCode, 2);
    EXPECT_EQ(Show({picture, png, "ega"}).exitCode, 2);
}

}  // namespace
