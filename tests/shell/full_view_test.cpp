// The full view through the real program, run headless: a picture named on
// the command line shown at once and played on the virtual clock, F from the
// viewer and back, PgDn and PgUp, Esc to the pick list, KAVELO_VIEW=full in
// Show and in the slide show, and a canvas refused as too large. A dump of
// the screen while the full view is shown is the canvas itself, in RGBA.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tools/lib/gif_encoder.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

const std::string Kavelo = KAVELO_BINARY;

using Colour = RgbaImage::Pixel;
constexpr Colour Red{200, 0, 0, 255};
constexpr Colour Green{0, 200, 0, 255};
constexpr Colour Blue{0, 0, 200, 255};
constexpr Colour Yellow{220, 220, 0, 255};
constexpr Colour Cyan{0, 220, 220, 255};

// A frame of one colour over the whole screen, held `delay` hundredths.
struct Solid {
    Colour colour;
    uint16_t delay = 0;
};

// Frames of one colour each over a screen of width x height; `loops` 0
// plays for ever.
std::vector<uint8_t> Animation(int width, int height, const std::vector<Solid>& frames,
                               int loops = 0) {
    std::vector<gifenc::Frame> encoded;
    for (const Solid& solid : frames) {
        gifenc::Frame frame;
        frame.image.width = width;
        frame.image.height = height;
        frame.image.palette = {{solid.colour.r, solid.colour.g, solid.colour.b}, {0, 0, 0}};
        frame.image.pixels.assign(std::size_t(width) * height, 0);
        frame.localTable = true;
        frame.extensions.push_back(gifenc::GraphicControlExtension(solid.delay));
        encoded.push_back(frame);
    }
    gifenc::AnimationOptions options;
    options.screenWidth = width;
    options.screenHeight = height;
    if (loops >= 0) options.extensions.push_back(gifenc::LoopExtension(uint16_t(loops)));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(gifenc::EncodeAnimation(encoded, options, bytes));
    return bytes;
}

// The row of a text dump (1-based).
std::string Line(const std::string& dump, int row) {
    std::size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) start = dump.find('\n', start) + 1;
    if (start == std::string::npos || start > dump.size()) return "";
    return dump.substr(start, dump.find('\n', start) - start);
}

class FullViewTest : public ::testing::Test {
protected:
    TempDir dir;

    fs::path At(const std::string& name) const { return dir.path() / name; }

    void Put(const std::string& name, int width, int height, const std::vector<Solid>& frames) {
        const auto bytes = Animation(width, height, frames);
        ASSERT_TRUE(gifenc::WriteFile(At(name).string(), bytes));
    }

    RunResult Run(const std::vector<std::string>& arguments, const std::string& script,
                  const std::vector<std::string>& environment = {}) {
        WriteFile(At("script.txt"), script);
        std::vector<std::string> env{"KAVELO_FRONTEND=headless",
                                     "KAVELO_SCRIPT=" + At("script.txt").string()};
        env.insert(env.end(), environment.begin(), environment.end());
        const auto result = RunProgram(Kavelo, arguments, dir.path(), env);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        return result;
    }

    // Whether a dump is a canvas of that size all of that colour.
    ::testing::AssertionResult Canvas(const std::string& png, int width, int height,
                                      Colour colour) const {
        RgbaImage image;
        if (!ReadRgbaPng(At(png).string(), image))
            return ::testing::AssertionFailure() << png << " is missing";
        if (image.width != width || image.height != height)
            return ::testing::AssertionFailure()
                   << png << " is " << image.width << "x" << image.height;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const Colour c = image.At(x, y);
                if (c != colour)
                    return ::testing::AssertionFailure()
                           << png << " at " << x << "," << y << " is " << int(c.r) << ","
                           << int(c.g) << "," << int(c.b) << "," << int(c.a);
            }
        }
        return ::testing::AssertionSuccess();
    }

    // The info row of the pick list names the picture.
    ::testing::AssertionResult ListOn(const std::string& text, const std::string& name) const {
        const std::string dump = ReadFile(At(text));
        if (dump.find("\u2561 show \u255e") == std::string::npos)
            return ::testing::AssertionFailure() << "no pick list:\n" << dump;
        if (Line(dump, 1).rfind(" " + name + " ", 0) != 0)
            return ::testing::AssertionFailure() << "not on " << name << ":\n" << dump;
        return ::testing::AssertionSuccess();
    }
};

// Frame k shows from the sum of the delays before it until that sum plus its
// own, pass after pass; the play starts as the picture is shown, before any
// sign-on.
TEST_F(FullViewTest, ANamedAnimationPlaysEachFrameAtItsTime) {
    Put("fire.gif", 24, 16, {{Red, 10}, {Green, 20}, {Blue, 30}});
    struct Step {
        const char* wait;  // seconds since the step before
        Colour shown;
    };
    const Step steps[] = {
        {"0", Red},      {"0.05", Red},  {"0.05", Green}, {"0.199", Green}, {"0.001", Blue},
        {"0.299", Blue}, {"0.001", Red}, {"0.15", Green}, {"0.75", Blue},
    };
    std::string script;
    for (std::size_t i = 0; i < std::size(steps); ++i)
        script +=
            "wait " + std::string(steps[i].wait) + "\ndump screen f" + std::to_string(i) + ".png\n";
    Run({"fire.gif"}, script + "key Esc\ndump text list.txt\n");
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_TRUE(Canvas("f" + std::to_string(i) + ".png", 24, 16, steps[i].shown)) << i;
    EXPECT_TRUE(ListOn("list.txt", "FIRE"));
}

TEST_F(FullViewTest, PagesBrowseTheListAndEscLeadsToThePickListOnTheLast) {
    Put("A.GIF", 12, 8, {{Red, 50}, {Yellow, 50}});
    Put("B.GIF", 20, 10, {{Green, 0}});
    Put("C.GIF", 6, 30, {{Blue, 0}});
    Run({"B.GIF"},
        "dump screen b.png\nkey PgDn\ndump screen c.png\nkey PgDn\ndump screen c2.png\n"
        "key PgUp\nkey PgUp\ndump screen a.png\nkey PgUp\ndump screen a2.png\n"
        "key Esc\ndump text list.txt\n");
    EXPECT_TRUE(Canvas("b.png", 20, 10, Green));
    EXPECT_TRUE(Canvas("c.png", 6, 30, Blue));
    EXPECT_TRUE(Canvas("c2.png", 6, 30, Blue));
    EXPECT_TRUE(Canvas("a.png", 12, 8, Red));
    EXPECT_TRUE(Canvas("a2.png", 12, 8, Red));
    EXPECT_TRUE(ListOn("list.txt", "A"));
}

// F, a right click and Esc leave the full view; the viewer comes back as it
// was unless the full view moved on to another picture.
TEST_F(FullViewTest, FFromTheViewerAndBack) {
    Put("A.GIF", 12, 8, {{Red, 0}});
    Put("B.GIF", 400, 10, {{Green, 0}});
    Put("C.GIF", 6, 30, {{Blue, 0}});
    Run({},
        "key Enter\nkey S\nkey Right\nkey Enter\ndump screen vga1.png\n"
        "key F\ndump screen full.png\nkey f\ndump screen vga2.png\n"
        "key F\nclick right\ndump screen vga3.png\nkey F\nkey Esc\ndump screen vga4.png\n"
        "key Esc\ndump text list.txt\n"
        "key Enter\nkey F\nkey PgDn\ndump screen next.png\nkey F\ndump text list2.txt\n");
    EXPECT_TRUE(Canvas("full.png", 400, 10, Green));
    PngImage first, again;
    ASSERT_TRUE(ReadPng(At("vga1.png").string(), first));
    EXPECT_EQ(first.width, 640);  // wider than the screen: a 16-colour screen
    for (const char* name : {"vga2.png", "vga3.png", "vga4.png"}) {
        ASSERT_TRUE(ReadPng(At(name).string(), again)) << name;
        EXPECT_EQ(again.rgb, first.rgb) << name;
    }
    EXPECT_TRUE(ListOn("list.txt", "B"));
    EXPECT_TRUE(Canvas("next.png", 6, 30, Blue));
    EXPECT_TRUE(ListOn("list2.txt", "C"));
}

TEST_F(FullViewTest, KaveloViewFullShowsPicturesAndSlideShowsInTheFullView) {
    Put("A.GIF", 20, 10, {{Red, 0}});
    Put("B.GIF", 8, 8, {{Yellow, 100}, {Cyan, 100}});
    // Enter on A, then a slide show of A and B held five seconds each (the
    // delay menu opens on 5 seconds); B plays on after the end tone.
    Run({},
        "key Enter\nkey S\nkey Enter\ndump screen one.png\nkey Esc\ndump text list.txt\n"
        "key Space\nkey Space\nkey Enter\nkey Enter\ndump screen s0.png\n"
        "wait 4.9\ndump screen s1.png\nwait 0.6\ndump screen s2.png\nwait 1\ndump screen s3.png\n"
        "key Esc\ndump text end.txt\n",
        {"KAVELO_VIEW=full"});
    EXPECT_TRUE(Canvas("one.png", 20, 10, Red));
    EXPECT_TRUE(ListOn("list.txt", "A"));
    EXPECT_TRUE(Canvas("s0.png", 20, 10, Red));
    EXPECT_TRUE(Canvas("s1.png", 20, 10, Red));
    EXPECT_TRUE(Canvas("s2.png", 8, 8, Yellow));
    EXPECT_TRUE(Canvas("s3.png", 8, 8, Cyan));
    EXPECT_EQ(Line(ReadFile(At("end.txt")), 1).find(" Show "), 0u);
}

TEST_F(FullViewTest, ABadViewSettingEndsWithExitCodeTwo) {
    Put("A.GIF", 20, 10, {{Red, 0}});
    WriteFile(At("script.txt"), "dump text shown.txt\n");
    const auto result = RunProgram(Kavelo, {"A.GIF"}, dir.path(),
                                   {"KAVELO_FRONTEND=headless", "KAVELO_VIEW=panorama",
                                    "KAVELO_SCRIPT=" + At("script.txt").string()});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find("KAVELO_VIEW must be 'vga' or 'full', not 'panorama'"),
              std::string::npos)
        << result.output;
    EXPECT_FALSE(fs::exists(At("shown.txt")));
}

// A screen of 20000 x 20000 would need a canvas of 1.6 GB: a box in the
// program's white on red says so, and Esc leads on as from the picture.
TEST_F(FullViewTest, ACanvasTooLargeIsRefusedInAMessageBox) {
    auto bytes = Animation(2, 2, {{Red, 0}});
    bytes[6] = bytes[8] = 20000 & 0xFF;
    bytes[7] = bytes[9] = 20000 >> 8;
    ASSERT_TRUE(gifenc::WriteFile(At("HUGE.GIF").string(), bytes));
    Run({"HUGE.GIF"}, "dump screen box.png\nkey Esc\ndump text list.txt\n");
    RgbaImage box;
    ASSERT_TRUE(ReadRgbaPng(At("box.png").string(), box));
    EXPECT_EQ(box.width % 8, 0);
    EXPECT_EQ(box.height % 16, 0);
    EXPECT_GT(box.height, 16 * 5);
    int white = 0, red = 0;
    for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
            const Colour c = box.At(x, y);
            white += c == Colour{255, 255, 255, 255};
            red += c == Colour{170, 0, 0, 255};
        }
    }
    EXPECT_EQ(white + red, box.width * box.height);
    EXPECT_GT(white, 0);
    EXPECT_TRUE(ListOn("list.txt", "HUGE"));
}

}  // namespace
