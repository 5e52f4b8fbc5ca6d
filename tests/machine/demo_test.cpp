// The platform demo run end to end through the headless frontend, and the
// checks made on settings and scripts at start-up.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace test_support;

// The demo program's path comes from KAVELO_TOOLS_DIR, a macro the test build must define.
const std::string Demo = std::string(KAVELO_TOOLS_DIR) + "/demo";

std::string Line(const std::string& dump, int row) {
    // Row 1 starts at offset 0 and each earlier row skips one newline; the line runs up to the
    // next newline or the end of the dump.
    size_t start = 0;
    for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
    return dump.substr(start, dump.find('\n', start) - start);
}

TEST(DemoTest, DumpsTextAndScreensWhileWaiting) {
    TempDir dir;
    const auto result = RunHeadless(Demo, dir.path(),
                                    "# the demo waits for three keys\n"
                                    "dump text start.txt\n"
                                    "dump attributes start.hex\n"
                                    "key Enter\n"
                                    "dump screen mode13.png\n"
                                    "key Up\n"
                                    "dump screen planar.png\n"
                                    "type x\n");
    // Exit code 0 shows the demo ended normally once the script ran out; each dump was taken at
    // the wait before the key that follows it.
    ASSERT_EQ(result.exitCode, 0) << result.output;

    const auto text = ReadFile(dir.path() / "start.txt");
    EXPECT_EQ(Line(text, 1), "  KAVELO platform demo" + std::string(58, ' '));
    // The light shade character is compared as UTF-8, so the text dump is UTF-8.
    const std::string shade = "\u2591";
    std::string row10;
    for (int c = 1; c <= 19; ++c) row10 += shade;
    // Row 10 is 80 columns: 19 shade cells, 28 characters of text, 13 blanks up to column 60, then
    // 20 shade cells.
    row10 += "  The virtual PC is running." + std::string(13, ' ');
    for (int c = 61; c <= 80; ++c) row10 += shade;
    EXPECT_EQ(Line(text, 10), row10);
    EXPECT_EQ(Line(text, 25).substr(0, 12), "Version 1.01");

    const auto attributes = ReadFile(dir.path() / "start.hex");
    std::string bar;
    // Each cell is two hex digits, 160 per row, so offset 40 in row 10 is column 21.
    for (int i = 0; i < 80; ++i) bar += "1F";
    EXPECT_EQ(Line(attributes, 1), bar);
    EXPECT_EQ(Line(attributes, 10).substr(0, 2), "1B");   // light cyan shade on blue
    EXPECT_EQ(Line(attributes, 10).substr(40, 2), "2F");  // white on green box

    PngImage mode13;
    ASSERT_TRUE(ReadPng((dir.path() / "mode13.png").string(), mode13));
    EXPECT_EQ(mode13.width, 320);
    EXPECT_EQ(mode13.height, 200);
    // Pixel (0,0) has colour 0: red 0, green 0, blue 63 in the demo's palette.
    EXPECT_EQ(mode13.At(0, 0), (PngImage::Pixel{0, 0, 255}));
    // Pixel (5,3): colour (5^3)+1 = 7: red 1, green 5, blue 62, each v*255/63.
    EXPECT_EQ(mode13.At(5, 3), (PngImage::Pixel{1 * 255 / 63, 5 * 255 / 63, 62 * 255 / 63}));

    PngImage planar;
    ASSERT_TRUE(ReadPng((dir.path() / "planar.png").string(), planar));
    EXPECT_EQ(planar.width, 640);
    EXPECT_EQ(planar.height, 480);
    EXPECT_EQ(planar.At(1, 1), (PngImage::Pixel{0, 0, 0}));  // not drawn
    // (40, 0) has colour 1: blue in the 16-colour modes' default palette.
    EXPECT_EQ(planar.At(40, 0), (PngImage::Pixel{0, 0, 42 * 255 / 63}));
}

TEST(DemoTest, EndsWhenTheScriptIsUsedUp) {
    TempDir dir;
    // Running out of script ends the run with code 0, even when the script is empty.
    EXPECT_EQ(RunHeadless(Demo, dir.path(), "key Enter\n").exitCode, 0);
    EXPECT_EQ(RunHeadless(Demo, dir.path(), "").exitCode, 0);
}

TEST(DemoTest, BadStartsEndWithCodeTwoAndAMessage) {
    struct Case {
        std::string script;
        std::vector<std::string> environment;
        std::string message;
    };
    // Each case has either a bad script line or a bad setting; the run must stop at start-up with
    // code 2 and a message naming the line or the variable, unlike the code 1 of a dump that fails
    // during the run.
    const Case cases[] = {
        {"key Enter\nkey Sideways\n", {}, "line 2"},
        {"jump 3\n", {}, "line 1"},
        {"", {"KAVELO_MEMORY=lots"}, "KAVELO_MEMORY"},
        {"", {"KAVELO_SPEED=-1"}, "KAVELO_SPEED"},
        {"", {"KAVELO_FRONTEND=teletype"}, "KAVELO_FRONTEND"},
        {"", {"KAVELO_GRAPHICS=pixels"}, "KAVELO_GRAPHICS"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto result = RunHeadless(Demo, dir.path(), c.script, c.environment);
        EXPECT_EQ(result.exitCode, 2) << c.message;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
    }
}

TEST(DemoTest, HelpAndVersion) {
    TempDir dir;
    // The help text must mention every setting read at start-up; an unknown option ends with code
    // 2, like a bad setting.
    const auto help = RunProgram(Demo, {"--help"}, dir.path(), {});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* setting : {"KAVELO_FRONTEND", "KAVELO_SCRIPT", "KAVELO_PRINTER",
                                "KAVELO_MEMORY", "KAVELO_SPEED", "KAVELO_GRAPHICS"})
        EXPECT_NE(help.output.find(setting), std::string::npos) << setting;
    const auto version = RunProgram(Demo, {"--version"}, dir.path(), {});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "KAVELO 1.01\n");
    EXPECT_EQ(RunProgram(Demo, {"--frobnicate"}, dir.path(), {}).exitCode, 2);
}

}  // namespace
