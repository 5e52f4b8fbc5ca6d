// The picture viewer on the headless machine: scrolling by keys and by
// dragging within the limits of the pages, the picture and video memory;
// brightness; the PaintJet preview and its states.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "machine/dos.h"
#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/mouse.h"
#include "machine/settings.h"
#include "machine/video.h"
#include "picture/display_effects.h"
#include "picture/picture.h"
#include "printing/printing.h"
#include "tests/support/machine_fixture.h"
#include "textui/textui.h"
#include "tools/lib/gif_encoder.h"

namespace {

using platform::TheMachine;
namespace video = platform::video;
namespace keyboard = platform::keyboard;

// Free memory for the text screens (16000 bytes) and this many pages.
constexpr uint32_t MemoryForPages(int pages) {
    return 16000 + 64000 * pages + 30000;
}

uint8_t PixelAt(int x, int y) {
    return uint8_t((x * 7 + y * 3) % 251 + 1);
}

struct Shape {
    int width = 0;
    int height = 0;
    int left = 0;
};

std::string Repeat(const std::string& line, int times) {
    std::string script;
    for (int i = 0; i < times; ++i) script += line + "\n";
    return script;
}

class Viewer : public ::testing::Test {
protected:
    void TearDown() override {
        platform::TheSettings.memory = savedMemory;
        platform::dos::ClearMemoryFiles();
    }

    // The machine as the Show command leaves it before loading: the text
    // screen saved, the pages taken.
    void Start(const std::string& script, int pages = 8) {
        platform::TheSettings.memory = MemoryForPages(pages);
        test_support::StartHeadless(script);
        textui::InitUserInterface();
        picture::InitRowOffsets();
        picture::InitPages();
        ASSERT_EQ(picture::PageCount, pages);
        textui::PushScreen();
    }

    static void Load(const Shape& s, uint8_t displayMode, const std::vector<gifenc::Rgb>& palette) {
        gifenc::Image image{s.width, s.height, {}, palette};
        image.pixels.reserve(std::size_t(s.width) * s.height);
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x)
                image.pixels.push_back(PixelAt(x, y) % palette.size());
        }
        gifenc::Options options;
        options.left = s.left;
        std::vector<uint8_t> file;
        ASSERT_TRUE(gifenc::Encode(image, options, file));
        platform::dos::AddMemoryFile("TEST.GIF", file);
        ASSERT_TRUE(picture::LoadPicture("TEST", displayMode));
    }

    static std::vector<gifenc::Rgb> FullPalette() {
        std::vector<gifenc::Rgb> palette;
        for (int i = 0; i < 256; ++i)
            palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
        return palette;
    }

    // Loaded and put up with Replace, as the Show command does.
    static void Show(const Shape& s) {
        Load(s, picture::DisplayMcga, FullPalette());
        picture::ShowPicture(picture::EffectReplace);
    }

    static void View() { EXPECT_NO_THROW(picture::ViewPicture()); }

    // The screen shows picture rows from `top` and columns from `left`; the
    // pages hold `columns` columns and `rows` rows of it, the rest is blank.
    static void ExpectShows(int top, int left, int columns, int rows) {
        const auto& screen = TheMachine.vga.screen13;
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const int px = left + x, py = top + y;
                const uint8_t expected = px < columns && py < rows ? PixelAt(px, py) : 0;
                ASSERT_EQ(screen[320 * y + x], expected) << "screen row " << y << " column " << x;
            }
        }
    }

    uint32_t savedMemory = platform::TheSettings.memory;
};

// Components chosen at and near the ends of the range.
const std::vector<gifenc::Rgb> EdgePalette{{248, 4, 0}, {252, 120, 8}, {0, 0, 0}, {40, 80, 160}};

struct ScrollCase {
    Shape shape;
    int pages;
    std::string script;
    int top, left;  // where the screen ends up
};

TEST_F(Viewer, ArrowKeysScrollByFourWithinThePagesAndThePicture) {
    const std::vector<ScrollCase> cases{
        {{640, 480}, 5, Repeat("key Right", 79), 0, 316},
        {{640, 480}, 5, Repeat("key Right", 81), 0, 320},
        {{640, 480}, 5, Repeat("key Down", 69), 276, 0},
        {{640, 480}, 5, Repeat("key Down", 71), 280, 0},
        {{640, 480},
         5,
         Repeat("key Right", 3) + "key Left\n" + Repeat("key Down", 2) + "key Up\n",
         4,
         8},
        {{640, 480}, 5, "key Up\nkey Left\n", 0, 0},
        {{640, 480}, 2, Repeat("key Down", 3), 0, 0},
        {{320, 400}, 4, Repeat("key Down", 51), 200, 0},
        {{320, 400}, 4, Repeat("key Right", 81), 0, 320},  // the right half blank
        {{320, 200}, 8, "key Down\nkey Right\n", 0, 0},
        // The pages keep 640 columns of a wider picture: no scrolling past them.
        {{800, 200}, 8, Repeat("key Right", 90), 0, 320},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.shape.width) + "x" + std::to_string(c.shape.height) +
                     " with " + std::to_string(c.pages) + " pages, " + c.script);
        Start(c.script + "key Esc\n", c.pages);
        Show(c.shape);
        View();
        const int rowsHeld = std::min(c.shape.height, int(picture::RowCapacity));
        ExpectShows(c.top, c.left, std::min(c.shape.width, 640), rowsHeld);
    }
}

TEST_F(Viewer, ANarrowerPictureDoesNotScroll) {
    Start("key Right\nkey Down\npress left\nmove 40 40\nrelease left\nkey Esc\n");
    Show({300, 150, 10});
    const auto before = TheMachine.vga.screen13;
    View();
    EXPECT_TRUE(TheMachine.vga.screen13 == before);
}

TEST_F(Viewer, DraggingOutsideTheDeadBoxScrolls) {
    const std::vector<ScrollCase> cases{
        {{640, 480}, 5, "press left\nmove 40 0\nrelease left\n", 0, 320},
        {{640, 480}, 5, "press left\nmove 5 5\nrelease left\n", 280, 320},
        {{640, 480}, 5, "press left\nmove 4 4\nrelease left\n", 0, 0},
        {{640, 480}, 5, "press left\nmove 0 -5\nrelease left\n", 0, 0},
        {{640, 480},
         5,
         "key Right\nkey Right\nkey Down\npress left\nmove -5 -5\nrelease left\n",
         0,
         0},
        // The right button alone does not drag; its press leaves.
        {{640, 480}, 5, "key Right\npress right\n", 0, 4},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.script);
        Start(c.script + "key Esc\n", c.pages);
        Show(c.shape);
        View();
        ExpectShows(c.top, c.left, 640, 480);
    }
}

TEST_F(Viewer, EscSpaceAndTheRightButtonLeave) {
    struct Case {
        std::string script;
        bool sixteenColours;
        bool pressedBefore;  // the right button pressed before the picture was shown
        bool leaves;
    };
    const std::vector<Case> cases{
        {"key Esc", false, false, true},
        {"key Space", false, false, true},
        {"press right", false, false, true},
        {"press right", true, false, true},
        {"click right\nkey Esc", false, true, true},
        {"key x", false, true, false},
        {"click left", false, false, false},
        {"key x", false, false, false},
        {"key F1", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script + (c.sixteenColours ? ", 16 colours" : "") +
                     (c.pressedBefore ? ", pressed before" : ""));
        Start(c.script);
        if (c.sixteenColours) {
            Load({640, 200}, picture::DisplayVga, EdgePalette);
        } else {
            Show({320, 200});
        }
        if (c.pressedBefore) {
            platform::mouse::Press(1);
            platform::mouse::Release(1);
        }
        bool left = true;
        try {
            picture::ViewPicture();
        } catch (const test_support::ScriptEnded&) {
            left = false;  // still waiting when the script ran out
        }
        EXPECT_EQ(left, c.leaves);
    }
}

// A key and a click in the same pass: the click wins and the key is lost
// whole, with no scan code left behind to be read as a character.
void (*HeadlessQuery)() = nullptr;
int QueriesSeen = 0;

void PressRightWithDownOnThirdQuery() {
    if (++QueriesSeen == 3) {
        keyboard::PushExtended(keyboard::ScanDown);
        platform::mouse::Press(1);
    }
    HeadlessQuery();
}

TEST_F(Viewer, AKeyLostToAClickIsLostWhole) {
    Start("");
    Show({320, 200});
    platform::Frontend frontend = platform::ActiveFrontend();
    HeadlessQuery = frontend.inputQuery;
    QueriesSeen = 0;
    frontend.inputQuery = PressRightWithDownOnThirdQuery;
    platform::InstallFrontend(frontend);
    View();
    EXPECT_GE(QueriesSeen, 3);
    EXPECT_FALSE(TheMachine.keyboard.scanPending);
    EXPECT_TRUE(keyboard::QueueEmpty());
}

struct PlanarCase {
    Shape shape;
    std::vector<uint8_t> pushed;  // keys typed ahead: 0 and a scan code for an extended key
    std::string script;
    uint8_t mode;
    int startRow;
};

TEST_F(Viewer, SixteenColourScreensScrollOneRowPerRefreshUntilStopped) {
    const std::vector<PlanarCase> cases{
        {{640, 800}, {}, "key Down", video::Mode640x480, 321},
        {{640, 800}, {}, "key Down\nkey Up", video::Mode640x480, 0},
        {{640, 800}, {}, "key Up\nkey Right\nkey Left", video::Mode640x480, 0},
        {{640, 480}, {}, "key Down", video::Mode640x480, 1},
        {{640, 479}, {}, "key Down", video::Mode640x480, 0},
        {{640, 350}, {}, "key Down\nkey Up", video::Mode640x350, 0},
        {{640, 200}, {}, "key Down\nkey Up", video::Mode640x200, 0},
        // Video memory holds rows 0 to 818: the display never wraps round.
        {{640, 1000}, {}, "key Down", video::Mode640x480, 818 - 479},
        // Typed ahead: Up stops the Down scroll; other keys are thrown away.
        {{640, 800}, {0, keyboard::ScanDown, 0, keyboard::ScanUp}, "", video::Mode640x480, 1},
        {{640, 800}, {0, keyboard::ScanDown, 'P', 0, keyboard::ScanUp}, "", video::Mode640x480, 2},
        {{640, 800},
         {0, keyboard::ScanDown, 0, keyboard::ScanLeft, 0, keyboard::ScanUp},
         "",
         video::Mode640x480,
         2},
        {{640, 800}, {0, keyboard::ScanDown, 27}, "", video::Mode640x480, 321},
    };
    for (const PlanarCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.shape.width) + "x" + std::to_string(c.shape.height) + ", " +
                     c.script);
        Start(c.script + "\nkey Esc\n");
        Load(c.shape, picture::DisplaySmart, {{0, 0, 0}, {255, 255, 255}});
        ASSERT_FALSE(picture::Uses256Colours);
        for (std::size_t i = 0; i < c.pushed.size(); ++i) {
            if (c.pushed[i] == 0) {
                keyboard::PushExtended(c.pushed[++i]);
            } else {
                keyboard::PushCharacter(c.pushed[i]);
            }
        }
        const auto palette = TheMachine.vga.dac;
        View();
        EXPECT_EQ(TheMachine.vga.mode, c.mode);
        EXPECT_EQ(video::StartAddress(), 80 * c.startRow);
        EXPECT_TRUE(TheMachine.vga.dac == palette);  // a P typed ahead was thrown away
    }
}

// ---- Brightness ------------------------------------------------------------

std::vector<uint8_t> Colours(std::initializer_list<uint8_t> values) {
    return values;
}

TEST_F(Viewer, BrightnessStepsStopAtTheEndsAndCRestoresExactly) {
    struct Case {
        std::string script;
        std::vector<uint8_t> colours;  // the four colours afterwards, 6-bit
    };
    const std::vector<Case> cases{
        {"key +\n", Colours({62, 3, 2, 63, 32, 4, 2, 2, 2, 12, 22, 42})},
        {"key -\n", Colours({60, 1, 0, 61, 28, 0, 0, 0, 0, 8, 18, 38})},
        {Repeat("key +", 20), Colours({62, 41, 40, 63, 62, 42, 40, 40, 40, 50, 60, 62})},
        {Repeat("key +", 3) + Repeat("key -", 40) + "key +\n",
         Colours({2, 3, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2})},
        {Repeat("key +", 5) + Repeat("key -", 9) + "key c\n",
         Colours({62, 1, 0, 63, 30, 2, 0, 0, 0, 10, 20, 40})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Start(c.script + "key Esc\n");
        Load({320, 200}, picture::DisplayMcga, EdgePalette);
        picture::ShowPicture(picture::EffectReplace);
        View();
        const std::vector<uint8_t> colours(picture::Palette.begin(), picture::Palette.begin() + 12);
        EXPECT_EQ(colours, c.colours);
        EXPECT_TRUE(std::equal(picture::Palette.begin(), picture::Palette.end(),
                               TheMachine.vga.dac.begin()));
    }
}

TEST_F(Viewer, SixteenColourBrightnessLoadsTheScreensRegisters) {
    Start("key +\nkey Esc\n");
    Load({640, 200}, picture::DisplayVga, EdgePalette);
    ASSERT_EQ(picture::SixteenColourMode, video::Mode640x200);
    View();
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(TheMachine.vga.dac[3 * picture::DacTableLowRes[i] + k],
                      picture::Palette[3 * i + k]);
        }
    }
    EXPECT_EQ(picture::Palette[0], 62);
    EXPECT_EQ(picture::Palette[1], 3);
}

// ---- The PaintJet preview -------------------------------------------------

// What the preview of `palette` loads.
picture::PaletteTable PreviewOf(const picture::PaletteTable& palette) {
    const picture::PaletteTable kept = picture::Palette;
    picture::Palette = palette;
    picture::TranslatePaletteToPaintJet();
    picture::Palette = kept;
    return picture::PreviewPalette;
}

picture::PaletteTable Brighter(picture::PaletteTable palette) {
    for (int i = 0; i < 12; ++i) {
        if (palette[i] + 2 <= 63) palette[i] += 2;
    }
    return palette;
}

enum class Shown { Normal, Brighter, Preview, BrighterPreview };

// The colours the first four registers hold.
std::vector<uint8_t> FirstColours(const std::array<uint8_t, 768>& dac) {
    return {dac.begin(), dac.begin() + 12};
}

TEST_F(Viewer, PreviewFollowsItsStateTable) {
    struct Case {
        std::string keys;
        Shown shown;
    };
    const std::vector<Case> cases{
        {"P", Shown::Preview},
        {"PP", Shown::Normal},
        {"PPP", Shown::Preview},
        {"+P", Shown::BrighterPreview},
        {"PP+P", Shown::BrighterPreview},
        // A brightness key during the preview: normal colours, the next P shows
        // no change, the one after computes a new preview.
        {"P+", Shown::Brighter},
        {"P+P", Shown::Brighter},
        {"P+PP", Shown::BrighterPreview},
        {"P+C", Shown::Normal},
        {"p", Shown::Preview},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        std::string script;
        for (char key : c.keys) script += std::string("key ") + key + "\n";
        Start(script + "key Esc\n");
        Load({320, 200}, picture::DisplayMcga, EdgePalette);
        picture::ShowPicture(picture::EffectReplace);
        const picture::PaletteTable loaded = picture::Palette;
        const auto picture = TheMachine.vga.screen13;
        View();
        const std::array<picture::PaletteTable, 4> expected{
            loaded, Brighter(loaded), PreviewOf(loaded), PreviewOf(Brighter(loaded))};
        const auto& wanted = expected[std::size_t(c.shown)];
        EXPECT_EQ(FirstColours(TheMachine.vga.dac), FirstColours(wanted));
        EXPECT_EQ(TheMachine.vga.mode, video::Mode320x200);
        EXPECT_TRUE(TheMachine.vga.screen13 == picture);
    }
    // The preview differs from the picture's colours, or the table shows nothing.
    EXPECT_NE(FirstColours(PreviewOf(picture::SavedPalette)), FirstColours(picture::SavedPalette));
}

TEST_F(Viewer, ThePreviewIsComputedUnderABoxOnTheSavedTextScreen) {
    Start("key P\nkey Esc\n");
    // A mark on the screen the Show command saved.
    textui::PopScreen();
    TheMachine.text.image[0] = 'K';
    textui::PushScreen();
    Show({320, 200});
    View();
    std::string text;
    for (int i = 0; i < platform::TextImageBytes; i += 2) text += char(TheMachine.text.image[i]);
    EXPECT_NE(text.find("Translating Palette to Paint Jet"), std::string::npos);
    EXPECT_EQ(text[0], 'K');
    EXPECT_EQ(textui::ScreenStack.depth, 1);
}

TEST_F(Viewer, SixteenColourPreviewKeepsThePictureOnTheScreen) {
    Start("key P\nkey Esc\n");
    Load({640, 200}, picture::DisplayVga, EdgePalette);
    const auto planes = TheMachine.vga.planes;
    const picture::PaletteTable preview = PreviewOf(picture::Palette);
    View();
    EXPECT_EQ(TheMachine.vga.mode, video::Mode640x200);
    EXPECT_TRUE(TheMachine.vga.planes == planes);
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(TheMachine.vga.dac[3 * picture::DacTableLowRes[i] + k], preview[3 * i + k]);
        }
    }
}

// After a zip, page 1 holds the screen image; the redraw under the preview
// shows it as the zip left it, also for a picture narrower than the screen.
TEST_F(Viewer, ThePreviewRedrawsWhatAnEffectLeft) {
    for (uint16_t effect = picture::EffectReplace; effect <= picture::EffectFadeIn; ++effect) {
        SCOPED_TRACE("effect " + std::to_string(effect));
        Start("key P\nkey Esc\n");
        Load({300, 150, 10}, picture::DisplayMcga, FullPalette());
        picture::DisplayPicture(picture::DisplayKind::ToScreen, 0, 0);
        const auto plain = TheMachine.vga.screen13;
        Load({300, 150, 10}, picture::DisplayMcga, FullPalette());
        picture::ShowPicture(effect);
        View();
        EXPECT_TRUE(TheMachine.vga.screen13 == plain);
    }
}

// Each call starts at the top left with the normal colours.
TEST_F(Viewer, ANewCallStartsAfresh) {
    Start("key Right\nkey P\nkey Esc\nkey P\nkey Esc\n", 5);
    Show({640, 480});
    View();
    const picture::PaletteTable preview = PreviewOf(picture::Palette);
    EXPECT_EQ(FirstColours(TheMachine.vga.dac), FirstColours(preview));
    ExpectShows(0, 4, 640, 480);
    picture::DisplayPicture(picture::DisplayKind::Scrolled, 0, 0);
    View();  // its first P shows the preview again rather than taking it away
    EXPECT_EQ(FirstColours(TheMachine.vga.dac), FirstColours(preview));
    ExpectShows(0, 0, 640, 480);
}

}  // namespace
