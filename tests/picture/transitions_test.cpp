// The transitions: every effect ends on the screen a plain display gives, and a
// later redraw from page 1 shows the same; the zips sweep rows in their order,
// and Fade In follows its generator from one fade to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/video.h"
#include "picture/display_effects.h"
#include "picture/picture.h"
#include "tests/support/machine_fixture.h"
#include "tools/lib/gif_encoder.h"

namespace {

using platform::TheMachine;
using Screen = std::array<uint8_t, platform::Mode13Bytes>;

// Never 0, so every pixel of the picture differs from the cleared screen.
uint8_t PixelAt(int x, int y) {
    return uint8_t((x * 7 + y * 3) % 251 + 1);
}

struct Shape {
    int width = 0;
    int height = 0;
    int left = 0;
    bool interlaced = false;
};

std::string Describe(const Shape& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + " at " +
           std::to_string(s.left) + (s.interlaced ? " interlaced" : "");
}

// Encodes the picture into the memory file TEST.GIF and loads it on the
// 256-colour path.
void LoadShape(const Shape& s) {
    gifenc::Image image{s.width, s.height, {}, {}};
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) image.pixels.push_back(PixelAt(x, y));
    }
    for (int i = 0; i < 256; ++i)
        image.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    gifenc::Options options;
    options.left = s.left;
    options.interlaced = s.interlaced;
    std::vector<uint8_t> file;
    ASSERT_TRUE(gifenc::Encode(image, options, file));
    platform::dos::AddMemoryFile("TEST.GIF", file);
    ASSERT_TRUE(picture::LoadPicture("TEST", picture::DisplayMcga));
    ASSERT_TRUE(picture::Uses256Colours);
}

// The screen of a plain display (kind 0) of the picture.
Screen PlainDisplay(const Shape& s) {
    LoadShape(s);
    picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
    return TheMachine.vga.screen13;
}

// Rows that differ, for a readable failure.
std::string DifferentRows(const Screen& a, const Screen& b) {
    std::string rows;
    int shown = 0;
    for (int y = 0; y < 200 && shown < 8; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (a[320 * y + x] != b[320 * y + x]) {
                rows += " row " + std::to_string(y) + " column " + std::to_string(x) + ";";
                ++shown;
                break;
            }
        }
    }
    return rows;
}

// Video accesses seen through the frontend's pacing hook: with pacing slowed
// right down, every access owes more than one pacing slice. The hook runs
// before the access takes effect.
struct AccessLog {
    int count = 0;
    int snapshotAt = 0;  // the access before which the screen is kept
    Screen snapshot{};
};
AccessLog Log;

void NoteAccess() {
    TheMachine.activity.busNanos = 0;
    if (++Log.count == Log.snapshotAt) Log.snapshot = TheMachine.vga.screen13;
}

class Transitions : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::StartHeadless();
        picture::InitRowOffsets();
        picture::InitPages();
        picture::FadeSeed = 0;
    }
    void TearDown() override {
        platform::SetVideoPacing(0);
        platform::dos::ClearMemoryFiles();
    }
    // Counts the video accesses from here on, keeping the screen as it stands
    // once `done` of them have taken effect.
    static void WatchAccesses(int done) {
        Log = {};
        Log.snapshotAt = done + 1;
        platform::Frontend frontend = platform::ActiveFrontend();
        frontend.paceVideo = NoteAccess;
        platform::InstallFrontend(frontend);
        TheMachine.activity.busNanos = 0;
        platform::SetVideoPacing(0.001);
    }
};

constexpr std::array<Shape, 4> FittingShapes{{
    {320, 200, 0, false},
    {300, 150, 10, false},
    {200, 120, 40, true},
    {320, 100, 0, true},
}};

TEST_F(Transitions, EveryEffectEndsAsThePlainDisplayAndRedrawsTheSameFromPageOne) {
    for (const Shape& shape : FittingShapes) {
        const Screen plain = PlainDisplay(shape);
        for (uint16_t effect = 0; effect <= 3; ++effect) {
            SCOPED_TRACE(Describe(shape) + ", effect " + std::to_string(effect));
            LoadShape(shape);
            picture::ShowPicture(effect);
            EXPECT_EQ(TheMachine.vga.mode, platform::video::Mode320x200);
            EXPECT_TRUE(TheMachine.vga.screen13 == plain)
                << DifferentRows(TheMachine.vga.screen13, plain);
            EXPECT_TRUE(std::equal(picture::Palette.begin(), picture::Palette.end(),
                                   TheMachine.vga.dac.begin()));
            EXPECT_EQ(picture::DisplayTarget, picture::Target::Screen);
            EXPECT_EQ(picture::CopySource, picture::Page(1));
            EXPECT_EQ(picture::PixelSource, picture::TheScreen);

            // The viewer's redraw after its preview, and a plain display.
            platform::video::SetMode(platform::video::Mode320x200);
            picture::DisplayPicture(picture::DisplayKind::Scrolled, 0, 0);
            EXPECT_TRUE(TheMachine.vga.screen13 == plain)
                << "redraw:" << DifferentRows(TheMachine.vga.screen13, plain);
            picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
            EXPECT_TRUE(TheMachine.vga.screen13 == plain)
                << "display:" << DifferentRows(TheMachine.vga.screen13, plain);
        }
    }
}

// Pictures that do not lie within the 320x200 screen get no effect: the screen
// is the plain display's and page 1 keeps the decoded picture.
TEST_F(Transitions, PicturesBeyondTheScreenAreShownWithReplace) {
    constexpr std::array<Shape, 4> shapes{{
        {640, 480, 0, false},
        {320, 201, 0, false},
        {320, 400, 0, false},
        {300, 100, 40, false},  // reaches column 340
    }};
    for (const Shape& shape : shapes) {
        for (uint16_t effect = 1; effect <= 3; ++effect) {
            SCOPED_TRACE(Describe(shape) + ", effect " + std::to_string(effect));
            const Screen plain = PlainDisplay(shape);
            LoadShape(shape);
            const std::vector<uint8_t> pageOne(picture::Page(1),
                                               picture::Page(1) + picture::PageBytes);
            picture::ShowPicture(effect);
            EXPECT_TRUE(TheMachine.vga.screen13 == plain)
                << DifferentRows(TheMachine.vga.screen13, plain);
            EXPECT_TRUE(std::equal(pageOne.begin(), pageOne.end(), picture::Page(1)));
            EXPECT_EQ(picture::PictureInfo.Left, shape.left);
            // A picture taller than the screen scrolls over 640 columns.
            EXPECT_EQ(picture::PictureInfo.Width, shape.height > 200 ? 640 : shape.width);
        }
    }
}

TEST_F(Transitions, ZipsSweepEachRowFromTheFarEndIntoPlace) {
    const Shape shape{320, 200, 0, false};
    struct Case {
        uint16_t effect;
        int firstTarget;  // screen row of the first copy
        int firstSource;  // picture row it holds
    };
    constexpr std::array<Case, 2> cases{
        {{picture::EffectZipUp, 199, 0}, {picture::EffectZipDown, 0, 199}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("effect " + std::to_string(c.effect));
        LoadShape(shape);
        WatchAccesses(1);
        picture::ShowPicture(c.effect);
        EXPECT_EQ(Log.count, 200 * 201 / 2);  // one block write per row copy
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const uint8_t expected = y == c.firstTarget ? PixelAt(x, c.firstSource) : 0;
                ASSERT_EQ(Log.snapshot[320 * y + x], expected) << "row " << y << " column " << x;
            }
        }
    }
}

TEST_F(Transitions, ANarrowerZipCopiesOnlyThePicturesRowsAndColumns) {
    const Shape shape{300, 150, 10, false};
    LoadShape(shape);
    WatchAccesses(150);  // the last copy of row 0 (Zip Up) lands on row 0
    picture::ShowPicture(picture::EffectZipUp);
    EXPECT_EQ(Log.count, 150 * 151 / 2);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool picture = y < 150 && x >= 10 && x < 310;
            const uint8_t expected = picture ? PixelAt(x - 10, 0) : 0;
            ASSERT_EQ(Log.snapshot[320 * y + x], expected) << "row " << y << " column " << x;
        }
    }
}

// The same draws as the fade's generator, from a given seed.
struct Draws {
    uint32_t seed = 0;
    uint32_t Below(uint32_t n) {
        seed = seed * 134775813u + 1;
        return (seed >> 16) % n;
    }
};

// The 16 screen positions Fade In's first step copies, drawn from `seed`.
std::vector<int> FirstStep(uint32_t seed) {
    Draws draws{seed};
    const int x = int(draws.Below(80));
    const int y = int(draws.Below(50));
    std::vector<int> offsets;
    for (int dy = 0; dy < 200; dy += 50) {
        for (int dx = 0; dx < 320; dx += 80) offsets.push_back(320 * (y + dy) + x + dx);
    }
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

std::vector<int> DrawnPositions(const Screen& screen) {
    std::vector<int> offsets;
    for (int i = 0; i < platform::Mode13Bytes; ++i) {
        if (screen[i] != 0) offsets.push_back(i);
    }
    return offsets;
}

TEST_F(Transitions, FadeInFollowsOneSequenceFromTheStartOfTheRunAcrossFades) {
    const Shape shape{320, 200, 0, false};
    constexpr int stepWrites = 16;
    constexpr int fadeWrites = 16000 * stepWrites + 1;  // the steps, then one block

    LoadShape(shape);
    WatchAccesses(stepWrites);
    picture::ShowPicture(picture::EffectFadeIn);
    EXPECT_EQ(Log.count, fadeWrites);
    const std::vector<int> first = DrawnPositions(Log.snapshot);
    EXPECT_EQ(first, FirstStep(0));

    // The second fade of the run goes on from where the first stopped.
    Draws run{0};
    for (int i = 0; i < 2 * 16000; ++i) run.Below(80);
    EXPECT_EQ(picture::FadeSeed, run.seed);
    LoadShape(shape);
    WatchAccesses(stepWrites);
    picture::ShowPicture(picture::EffectFadeIn);
    const std::vector<int> second = DrawnPositions(Log.snapshot);
    EXPECT_EQ(second, FirstStep(run.seed));
    EXPECT_NE(second, first);

    // A new run starts the sequence again.
    picture::FadeSeed = 0;
    LoadShape(shape);
    WatchAccesses(stepWrites);
    picture::ShowPicture(picture::EffectFadeIn);
    EXPECT_EQ(DrawnPositions(Log.snapshot), first);
}

TEST_F(Transitions, AnEmptyPictureZipsNothing) {
    LoadShape({320, 200, 0, false});
    picture::PictureInfo.Height = 0;
    WatchAccesses(1);
    picture::ZipRows(true);
    picture::ZipRows(false);
    EXPECT_EQ(Log.count, 0);
    EXPECT_EQ(DrawnPositions(TheMachine.vga.screen13), std::vector<int>{});
}

}  // namespace
