// Where the window puts the picture: the 4:3 shape of a CRT in every mode,
// centred with black borders, and whole-pixel scales where they fit.
#include <gtest/gtest.h>

#include "frontends/window.h"
#include "machine/video.h"

namespace {

using platform::window::Area;

// One case: the window's size, the mode's native picture size, and the area PictureArea should
// return as x, y, width and height inside the window.
struct LayoutCase {
    const char* what;
    int windowWidth, windowHeight;
    int nativeWidth, nativeHeight;
    Area expected;
};

// Worked numbers: a 1000x600 window holds an 800x600 picture, leaving (1000-800)/2 = 100 on each
// side; 1300x975 takes 2x of 640x480, 1280x960, at x = 10 and y = 7 (half of 15, rounded down);
// 1280x1000 is 4x by 5x of 320x200, only about 4% taller than 4:3's 960.
TEST(WindowLayoutTest, PictureAreaKeepsTheShapeOfTheScreen) {
    const LayoutCase cases[] = {
        {"4:3 window, mode 13h", 1280, 960, 320, 200, {0, 0, 1280, 960}},
        {"text fills a 4:3 window", 960, 720, 720, 400, {0, 0, 960, 720}},
        {"wide window: borders left and right", 1000, 600, 720, 400, {100, 0, 800, 600}},
        {"tall window: borders above and below", 800, 900, 640, 480, {0, 150, 800, 600}},
        {"a whole multiple within 5% is taken", 1280, 1000, 320, 200, {0, 0, 1280, 1000}},
        {"near 2x in both directions", 1300, 975, 640, 480, {10, 7, 1280, 960}},
        {"native size", 640, 480, 640, 480, {0, 0, 640, 480}},
        {"mode 0Eh keeps 4:3", 1024, 768, 640, 200, {0, 0, 1024, 768}},
        {"mode 10h keeps 4:3", 1024, 768, 640, 350, {0, 0, 1024, 768}},
        {"no window", 0, 0, 320, 200, {0, 0, 0, 0}},
    };
    // Each field is checked on its own, so a failure names the field and the case's what.
    for (const auto& c : cases) {
        const Area area = platform::window::PictureArea(c.windowWidth, c.windowHeight,
                                                        c.nativeWidth, c.nativeHeight);
        EXPECT_EQ(area.x, c.expected.x) << c.what;
        EXPECT_EQ(area.y, c.expected.y) << c.what;
        EXPECT_EQ(area.width, c.expected.width) << c.what;
        EXPECT_EQ(area.height, c.expected.height) << c.what;
    }
}

// NativeSize reports through its reference arguments; text is 720 wide, 80 columns of 9 pixels,
// while each graphics mode keeps its own size.
TEST(WindowLayoutTest, TextHasNinePixelCellsAndGraphicsTheirModeSize) {
    struct {
        uint8_t mode;
        int width, height;
    } const cases[] = {
        {platform::video::ModeText, 720, 400},    {platform::video::Mode320x200, 320, 200},
        {platform::video::Mode640x200, 640, 200}, {platform::video::Mode640x350, 640, 350},
        {platform::video::Mode640x480, 640, 480},
    };
    for (const auto& c : cases) {
        // Zeroed first, so a call that writes nothing fails the checks.
        int width = 0, height = 0;
        platform::window::NativeSize(c.mode, width, height);
        // The cast makes the mode print as a number rather than as a character.
        EXPECT_EQ(width, c.width) << int(c.mode);
        EXPECT_EQ(height, c.height) << int(c.mode);
    }
}

}  // namespace
