// The Show command through the real program, run headless on scripts in
// directories of generated pictures: one picture with each transition, the
// viewer's scrolling, brightness and PaintJet preview, the slide show and its
// tags, and the sample pictures in every display mode. Each dump of the screen
// is checked pixel by pixel against the picture the script put there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tools/lib/gif_encoder.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

const std::string Kavelo = KAVELO_BINARY;

// ---- Pictures --------------------------------------------------------------

// A repeatable scramble of a position: no row or column pattern repeats, so a
// picture shown from the wrong row or column never matches by chance. Pictures
// take it for runs of 8 pixels, which keeps the dumps quick to compress and
// still tells apart scroll positions 4 columns apart.
int Scramble(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return int((h ^ (h >> 16)) & 0x7FFFFFFF);
}

// `count` colours that stay distinct when divided by 4; `seed` tells the
// pictures apart, colour 0 (what is around a picture) included.
std::vector<gifenc::Rgb> DistinctColours(int count, int seed) {
    std::vector<gifenc::Rgb> colours;
    for (int i = 0; i < count; ++i) {
        colours.push_back({uint8_t((i % 64) * 4), uint8_t(((i / 64) * 16 + seed * 3) % 64 * 4),
                           uint8_t((200 - seed * 24) & 0xFC)});
    }
    return colours;
}

gifenc::Image MakePicture(int width, int height, std::vector<gifenc::Rgb> palette, int seed) {
    gifenc::Image image;
    image.width = width;
    image.height = height;
    image.palette = std::move(palette);
    const int colours = int(image.palette.size());
    image.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.pixels[size_t(y) * width + x] = uint8_t(Scramble(x / 8, y, seed) % colours);
    }
    return image;
}

// ---- What the screen should show --------------------------------------------

struct Rgb6 {
    int r = 0, g = 0, b = 0;
};
// The colour registers as a picture's palette fills them, 0 to 63 a component.
using Registers = std::array<Rgb6, 256>;

Registers RegistersOf(const gifenc::Image& picture) {
    Registers registers{};
    for (size_t i = 0; i < picture.palette.size(); ++i) {
        const auto& c = picture.palette[i];
        registers[i] = {c.r / 4, c.g / 4, c.b / 4};
    }
    return registers;
}

// The viewer's + and -: a component moves only when it stays within 0..63.
Registers Brightened(Registers registers, int step, int count) {
    for (int i = 0; i < count; ++i) {
        for (int* v : {&registers[i].r, &registers[i].g, &registers[i].b}) {
            if (*v + step >= 0 && *v + step <= 63) *v += step;
        }
    }
    return registers;
}

// The colours the PaintJet prints, as the preview loads them.
Registers PaintJetPreview(Registers registers, int count) {
    for (int i = 0; i < count; ++i) {
        auto& c = registers[i];
        const auto match = picture::PaintJetColours[picture::MatchPaintJetColour(
                                                        uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)) -
                                                    1];
        uint8_t r = match.red, g = match.green, b = match.blue;
        picture::ToScreenUnits(r, g, b);
        c = {r, g, b};
    }
    return registers;
}

PngImage::Pixel OnScreen(Rgb6 c) {
    auto scale = [](int v) { return uint8_t(v * 255 / 63); };
    return {scale(c.r), scale(c.g), scale(c.b)};
}

// A display of `width` x `height` whose pixel (x, y) shows the picture's pixel
// (x + shiftX, y + shiftY), and colour 0 where the picture has none.
struct Frame {
    int width = 320;
    int height = 200;
    int shiftX = 0;
    int shiftY = 0;
};

constexpr Frame Mode13h{320, 200};
constexpr Frame Mode0Eh{640, 200};
constexpr Frame Mode10h{640, 350};
constexpr Frame Mode12h{640, 480};

Frame Scrolled(Frame frame, int shiftX, int shiftY) {
    frame.shiftX = shiftX;
    frame.shiftY = shiftY;
    return frame;
}

::testing::AssertionResult ShowsPicture(const fs::path& png, const gifenc::Image& picture,
                                        const Registers& registers, Frame frame) {
    PngImage image;
    if (!ReadPng(png.string(), image))
        return ::testing::AssertionFailure() << png.filename() << " is missing";
    if (image.width != frame.width || image.height != frame.height) {
        return ::testing::AssertionFailure()
               << png.filename() << " is " << image.width << "x" << image.height << ", not "
               << frame.width << "x" << frame.height;
    }
    int wrong = 0;
    std::string first;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const int px = x + frame.shiftX, py = y + frame.shiftY;
            const bool inside = px >= 0 && py >= 0 && px < picture.width && py < picture.height;
            const int index = inside ? picture.pixels[size_t(py) * picture.width + px] : 0;
            const auto want = OnScreen(registers[index]);
            const auto got = image.At(x, y);
            if (got == want) continue;
            if (wrong++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                        std::to_string(got.r) + "/" + std::to_string(got.g) + "/" +
                        std::to_string(got.b) + ", not " + std::to_string(want.r) + "/" +
                        std::to_string(want.g) + "/" + std::to_string(want.b);
            }
        }
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << png.filename() << ": " << wrong << " pixels differ, first " << first;
}

// ---- The text screen ----------------------------------------------------------

std::string Line(const std::string& dump, int row) {
    size_t start = 0;
    for (int r = 1; r < row; ++r) start = dump.find('\n', start) + 1;
    return dump.substr(start, dump.find('\n', start) - start);
}

// The 1-based column of the first `text` on `row` of a text dump (UTF-8, a
// character a cell), 0 when it is not there.
int ColumnOf(const std::string& dump, int row, const std::string& text) {
    const std::string line = Line(dump, row);
    const size_t at = line.find(text);
    if (at == std::string::npos) return 0;
    int column = 1;
    for (size_t i = 0; i < at; ++i) column += (line[i] & 0xC0) != 0x80;
    return column;
}

int AttributeAt(const std::string& attributes, int row, int column) {
    return std::stoi(Line(attributes, row).substr(size_t(column - 1) * 2, 2), nullptr, 16);
}

constexpr int TagTextColour = 14;  // yellow

// The attribute of a picture's name in the pick list, found below the info
// line (which shows the current name too); -1 when the list does not show it.
int ListAttribute(const std::string& text, const std::string& attributes, const std::string& name) {
    for (int row = 2; row <= 25; ++row) {
        if (const int column = ColumnOf(text, row, " " + name + " "); column != 0)
            return AttributeAt(attributes, row, column + 1);
    }
    return -1;
}

// The attribute of a delay menu item's first character; -1 when not shown.
int MenuItemAttribute(const std::string& text, const std::string& attributes,
                      const std::string& item) {
    for (int row = 2; row <= 25; ++row) {
        if (const int column = ColumnOf(text, row, item); column != 0)
            return AttributeAt(attributes, row, column);
    }
    return -1;
}

constexpr int HighlightBack = 5;  // magenta

// ---- Scripts -------------------------------------------------------------------

std::string Keys(const std::string& key, int times) {
    std::string script;
    for (int i = 0; i < times; ++i) script += "key " + key + "\n";
    return script;
}

// The Mode menu opens on the current setting; one Down moves Smart to MCGA and
// MCGA to VGA.
const std::string NextDisplayMode = "key M\nkey Down\nkey Enter\n";
// The Options menu likewise for the transition: Replace, Zip Up, Zip Down,
// Fade In.
const std::string NextEffect = "key O\nkey Down\nkey Enter\n";

class ShowTest : public ::testing::Test {
protected:
    TempDir dir;

    fs::path At(const std::string& name) const { return dir.path() / name; }

    gifenc::Image Put(const std::string& name, gifenc::Image picture,
                      const gifenc::Options& options = {}) {
        EXPECT_TRUE(gifenc::EncodeToFile(At(name + ".GIF").string(), picture, options));
        return picture;
    }
    gifenc::Image Put(const std::string& name, int width, int height, int colours, int seed) {
        return Put(name, MakePicture(width, height, DistinctColours(colours, seed), seed));
    }

    void Run(const std::string& script, const std::vector<std::string>& environment = {}) {
        const auto result = RunHeadless(Kavelo, dir.path(), script, environment);
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
    std::string Dump(const std::string& name) const { return ReadFile(At(name)); }
};

// ---- One picture with each transition -------------------------------------------

TEST_F(ShowTest, EveryEffectEndsOnTheScreenOfReplace) {
    gifenc::Options interlaced;
    interlaced.interlaced = true;
    gifenc::Options offset;
    offset.left = 8;
    offset.top = 4;
    struct Shown {
        gifenc::Image picture;
        Frame frame;
    };
    // In MCGA every picture takes the 256-colour path; only pictures within
    // the 320x200 screen get an effect, the others are shown as by Replace.
    const std::vector<Shown> pictures{
        {Put("A", MakePicture(320, 200, DistinctColours(256, 1), 1), interlaced), Mode13h},
        {Put("B", MakePicture(300, 150, DistinctColours(64, 2), 2), offset),
         Scrolled(Mode13h, -8, 0)},
        {Put("C", 320, 201, 16, 3), Mode13h},
        {Put("D", 640, 480, 256, 4), Mode13h},
    };
    const int n = int(pictures.size());
    // Replace, Zip Up, Zip Down, Fade In, and Fade In once more, which
    // dissolves along other positions but ends on the same screen. P twice
    // redraws the picture from the pages after the preview.
    const int rounds = 5;
    std::string script = "key Enter\n" + NextDisplayMode;
    for (int round = 0; round < rounds; ++round) {
        if (round == 4)
            script += "key O\nkey Enter\n";
        else if (round > 0)
            script += NextEffect;
        script += "key S\n";
        for (int p = 0; p < n; ++p) {
            const std::string name = std::to_string(round) + "_" + std::to_string(p);
            script += "key Enter\ndump screen e" + name + ".png\nkey P\nkey P\ndump screen r" +
                      name + ".png\nkey Esc\nkey Right\n";
        }
        script += "key Esc\n";
    }
    Run(script);
    for (int round = 0; round < rounds; ++round) {
        for (int p = 0; p < n; ++p) {
            SCOPED_TRACE("effect round " + std::to_string(round) + ", picture " +
                         std::to_string(p));
            const auto& shown = pictures[size_t(p)];
            const auto registers = RegistersOf(shown.picture);
            const std::string name = std::to_string(round) + "_" + std::to_string(p);
            EXPECT_TRUE(
                ShowsPicture(At("e" + name + ".png"), shown.picture, registers, shown.frame));
            EXPECT_TRUE(
                ShowsPicture(At("r" + name + ".png"), shown.picture, registers, shown.frame));
        }
    }
}

// ---- Scrolling ----------------------------------------------------------------------

// Taller than 200 rows, a picture is given a width of 640: the right half of
// its range is blank.
TEST_F(ShowTest, TallNarrowPictureScrollsDownAndOverWidth640) {
    const auto picture = Put("TALL", 320, 400, 64, 5);
    Run("key Enter\nkey S\nkey Enter\ndump screen top.png\n" + Keys("Down", 50) +
        "dump screen bottom.png\nkey Down\ndump screen bottom2.png\n" + Keys("Right", 40) +
        "dump screen half.png\n" + Keys("Right", 40) +
        "dump screen right.png\nkey Right\ndump screen right2.png\nkey Esc\nkey Esc\n");
    const auto registers = RegistersOf(picture);
    EXPECT_TRUE(ShowsPicture(At("top.png"), picture, registers, Mode13h));
    EXPECT_TRUE(ShowsPicture(At("bottom.png"), picture, registers, Scrolled(Mode13h, 0, 200)));
    EXPECT_TRUE(ShowsPicture(At("bottom2.png"), picture, registers, Scrolled(Mode13h, 0, 200)));
    EXPECT_TRUE(ShowsPicture(At("half.png"), picture, registers, Scrolled(Mode13h, 160, 200)));
    EXPECT_TRUE(ShowsPicture(At("right.png"), picture, registers, Scrolled(Mode13h, 320, 200)));
    EXPECT_TRUE(ShowsPicture(At("right2.png"), picture, registers, Scrolled(Mode13h, 320, 200)));
}

// The text screen takes 4 x 4000 bytes of the memory first; then pages of
// 64000 bytes are taken, at least two, and more while over 64000 bytes remain.
// Down stops where the pages or the picture end.
TEST_F(ShowTest, WidePictureScrollsAsFarAsThePagesHold) {
    struct Case {
        int memory;
        int pages;
        int lastTopRow;
    };
    const Case cases[] = {
        {208000, 2, 0},    // 16000 + 2 x 64000 leaves exactly 64000: no third page
        {336000, 4, 200},  // 400 rows in the pages
        {400000, 5, 280},  // 500 rows; the picture's 480 stop Down at 280
    };
    const auto picture = Put("WIDE", 640, 480, 256, 6);
    const auto registers = RegistersOf(picture);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages");
        Run("key Enter\n" + NextDisplayMode + "key S\nkey Enter\n" + Keys("Right", 80) +
                "dump screen right.png\nkey Right\ndump screen right2.png\n" + Keys("Down", 70) +
                "key Down\ndump screen down.png\n" + Keys("Left", 80) + Keys("Up", 70) +
                "dump screen home.png\nkey Esc\nkey Esc\n",
            {"KAVELO_MEMORY=" + std::to_string(c.memory)});
        EXPECT_TRUE(ShowsPicture(At("right.png"), picture, registers, Scrolled(Mode13h, 320, 0)));
        EXPECT_TRUE(ShowsPicture(At("right2.png"), picture, registers, Scrolled(Mode13h, 320, 0)));
        EXPECT_TRUE(
            ShowsPicture(At("down.png"), picture, registers, Scrolled(Mode13h, 320, c.lastTopRow)));
        EXPECT_TRUE(ShowsPicture(At("home.png"), picture, registers, Mode13h));
    }
}

// On the 16-colour path one Down scrolls the display start all the way: a
// picture of 800 rows until its row 321 is at the top of the 480-row screen,
// whose last row is then the blank row 800 of video memory. Pictures that fit
// their mode, and Left and Right, do not scroll.
TEST_F(ShowTest, SixteenColourPictureScrollsByTheDisplayStart) {
    const auto low = Put("A200", 640, 200, 16, 7);
    const auto mid = Put("B350", 640, 350, 16, 8);
    const auto tall = Put("C800", 640, 800, 16, 9);
    Run("key Enter\nkey S\n"
        "key Enter\nkey Down\nkey Right\ndump screen low.png\nkey Esc\nkey Right\n"
        "key Enter\nkey Down\nkey Right\ndump screen mid.png\nkey Esc\nkey Right\n"
        "key Enter\ndump screen top.png\nkey Down\ndump screen down.png\n"
        "key Down\nkey Right\ndump screen down2.png\nkey Up\ndump screen up.png\n"
        "key Esc\nkey Esc\n");
    EXPECT_TRUE(ShowsPicture(At("low.png"), low, RegistersOf(low), Mode0Eh));
    EXPECT_TRUE(ShowsPicture(At("mid.png"), mid, RegistersOf(mid), Mode10h));
    const auto registers = RegistersOf(tall);
    EXPECT_TRUE(ShowsPicture(At("top.png"), tall, registers, Mode12h));
    EXPECT_TRUE(ShowsPicture(At("down.png"), tall, registers, Scrolled(Mode12h, 0, 321)));
    EXPECT_TRUE(ShowsPicture(At("down2.png"), tall, registers, Scrolled(Mode12h, 0, 321)));
    EXPECT_TRUE(ShowsPicture(At("up.png"), tall, registers, Mode12h));
}

// ---- Colours --------------------------------------------------------------------------

// Brightness and the PaintJet preview on each path: mode 13h, and the 16
// colours of modes 0Eh and 12h, each loaded into its own registers.
TEST_F(ShowTest, BrightnessAndPreviewChangeOnlyTheColours) {
    // Components at both ends of the range: 62 stays 62 under +, 1 stays 1
    // under -, 63 and 0 stay.
    const std::vector<gifenc::Rgb> colours{
        {248, 4, 100}, {0, 252, 130}, {200, 60, 8}, {32, 32, 32}};
    struct Case {
        std::string name;
        int width, height;
        Frame frame;
    };
    const Case cases[] = {
        {"A13H", 320, 200, Mode13h},
        {"B0EH", 640, 200, Mode0Eh},
        {"C12H", 640, 480, Mode12h},
    };
    // Each step: the keys, then the dump and the colours it must show.
    enum Colours { Loaded, Plus1, Plus2, Minus2, PreviewLoaded, PreviewPlus1, PreviewPlus2 };
    struct Step {
        std::string keys;
        std::string dump;
        Colours colours;
    };
    const std::vector<Step> steps{
        {"key Enter", "loaded", Loaded},
        {"key +", "plus1", Plus1},
        {"key +", "plus2", Plus2},
        {"key C", "restored", Loaded},
        {"key -\nkey -", "minus2", Minus2},
        {"key c", "restored2", Loaded},
        {"key P", "preview", PreviewLoaded},
        {"key P", "hidden", Loaded},
        // A brightness key after a preview was computed: the next P computes a
        // new one from the changed colours.
        {"key +", "plus1again", Plus1},
        {"key P", "previewplus1", PreviewPlus1},
        // During the preview: the changed normal colours are loaded, the next
        // P changes nothing visible, the one after shows a new preview.
        {"key +", "plus2again", Plus2},
        {"key P", "plus2still", Plus2},
        {"key p", "previewplus2", PreviewPlus2},
        // Esc with the preview shown; the picture comes back in its colours.
        {"key Esc\ndump text @list.txt\nkey Enter", "again", Loaded},
    };
    std::string script = "key Enter\nkey S\n";
    std::vector<gifenc::Image> pictures;
    for (const auto& c : cases) {
        pictures.push_back(Put(c.name, MakePicture(c.width, c.height, colours, 10)));
        for (const auto& step : steps) {
            std::string keys = step.keys;
            if (const auto at = keys.find('@'); at != std::string::npos)
                keys.replace(at, 1, c.name);
            script += keys + "\ndump screen " + c.name + step.dump + ".png\n";
        }
        script += "key Esc\nkey Right\n";
    }
    Run(script + "key Esc\n");

    const int count = int(colours.size());
    const auto loaded = RegistersOf(pictures[0]);
    const auto plus1 = Brightened(loaded, 2, count);
    const auto plus2 = Brightened(plus1, 2, count);
    const auto minus2 = Brightened(Brightened(loaded, -2, count), -2, count);
    // The test colours reach the ends of the range, and print differently.
    EXPECT_EQ(plus2[0].r, 62);
    EXPECT_EQ(minus2[0].g, 1);
    EXPECT_NE(OnScreen(PaintJetPreview(loaded, count)[0]), OnScreen(loaded[0]));
    const std::array<Registers, 7> expected{loaded,
                                            plus1,
                                            plus2,
                                            minus2,
                                            PaintJetPreview(loaded, count),
                                            PaintJetPreview(plus1, count),
                                            PaintJetPreview(plus2, count)};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        for (const auto& step : steps) {
            SCOPED_TRACE(c.name + " " + step.dump);
            EXPECT_TRUE(ShowsPicture(At(c.name + step.dump + ".png"), pictures[k],
                                     expected[step.colours], c.frame));
        }
        // Leaving the viewer brings back the list on the same picture, not
        // the text screen under the preview's box.
        const auto list = Dump(c.name + "list.txt");
        EXPECT_NE(ColumnOf(list, 1, " " + c.name + " "), 0);
        EXPECT_EQ(list.find("Translating"), std::string::npos);
    }
}

// ---- The slide show -----------------------------------------------------------------------

// Four pictures, the slide show of 1, 3 and 4 started with Enter on the
// untagged 2. The last is 640 wide: in Smart it is drawn on a 16-colour
// screen while it loads, so its wait comes before the load. Picture 3 has 16
// colours, which a 16-colour screen shows as they are.
class SlideShowTest : public ShowTest {
protected:
    std::vector<gifenc::Image> pictures;
    void SetUp() override {
        pictures.push_back(Put("S1", 320, 200, 256, 11));
        pictures.push_back(Put("S2", 320, 200, 256, 12));
        pictures.push_back(Put("S3", 200, 150, 16, 13));
        pictures.push_back(Put("S4", 640, 350, 16, 14));
    }
    static constexpr const char* TagOneThreeFour =
        "key Space\nkey Right\nkey Space\nkey Space\nkey Left\nkey Left\n";

    ::testing::AssertionResult Shows(const std::string& png, int picture, Frame frame = Mode13h) {
        const auto& p = pictures[size_t(picture - 1)];
        return ShowsPicture(At(png), p, RegistersOf(p), picture == 4 ? Mode10h : frame);
    }
    // Whether the list dumped shows each picture in the tag colour.
    std::vector<bool> Tagged(const std::string& text, const std::string& attributes) {
        const auto listText = Dump(text), listAttributes = Dump(attributes);
        std::vector<bool> tagged;
        for (const char* name : {"S1", "S2", "S3", "S4"}) {
            const int attribute = ListAttribute(listText, listAttributes, name);
            EXPECT_NE(attribute, -1) << name;
            tagged.push_back((attribute & 0x0F) == TagTextColour);
        }
        return tagged;
    }
};

TEST_F(SlideShowTest, NoDelayShowsEachTaggedPictureAndClearsTheTags) {
    Run(std::string("key Enter\nkey S\n") + TagOneThreeFour +
        "dump text tagged.txt\ndump attributes tagged.hex\n"
        "key Enter\ndump text delay.txt\ndump attributes delay.hex\n"
        "key Up\nkey Enter\n"
        // Each picture stays until the seconds count moves on.
        "dump screen first.png\nwait 1\ndump screen second.png\nwait 1\n"
        "dump screen last.png\nkey Space\n"
        "key S\ndump text cleared.txt\ndump attributes cleared.hex\n"
        // Tagged again, the delay menu opens on the choice made last; Esc
        // there goes back to the main menu with the tags kept.
        "key Home\nkey Space\nkey Right\nkey Space\nkey Enter\n"
        "dump text delay2.txt\ndump attributes delay2.hex\nkey Esc\n"
        "key S\ndump text kept.txt\ndump attributes kept.hex\n"
        "key Enter\ndump text delay3.txt\nkey Esc\n");

    EXPECT_EQ(Tagged("tagged.txt", "tagged.hex"), (std::vector<bool>{true, false, true, true}));
    const auto delay = Dump("delay.txt"), delayAttributes = Dump("delay.hex");
    for (const char* item : {"0. NONE", "1. 5 Seconds", "2. 10 Second", "3. 15 Second",
                             "4. 20 Second", "5. Space Bar"}) {
        EXPECT_NE(MenuItemAttribute(delay, delayAttributes, item), -1) << item;
    }
    EXPECT_EQ(MenuItemAttribute(delay, delayAttributes, "1. 5 Seconds") >> 4, HighlightBack);
    EXPECT_NE(MenuItemAttribute(delay, delayAttributes, "0. NONE") >> 4, HighlightBack);

    EXPECT_TRUE(Shows("first.png", 1));
    EXPECT_TRUE(Shows("second.png", 3));
    EXPECT_TRUE(Shows("last.png", 4));
    EXPECT_EQ(Tagged("cleared.txt", "cleared.hex"), (std::vector<bool>(4, false)));

    const auto delay2 = Dump("delay2.txt"), delay2Attributes = Dump("delay2.hex");
    EXPECT_EQ(MenuItemAttribute(delay2, delay2Attributes, "0. NONE") >> 4, HighlightBack);
    EXPECT_EQ(Tagged("kept.txt", "kept.hex"), (std::vector<bool>{true, false, true, false}));
    EXPECT_NE(Dump("delay3.txt").find("5. Space Bar"), std::string::npos);
}

TEST_F(SlideShowTest, FiveSecondsHoldEachPicture) {
    Run(std::string("key Enter\nkey S\n") + TagOneThreeFour +
        "key Enter\nkey Enter\n"
        "dump screen first.png\nwait 4\ndump screen first4.png\nwait 2\n"
        "dump screen second.png\nwait 4\ndump screen second4.png\nwait 2\n"
        "dump screen last.png\nkey Esc\n"
        "key S\ndump text cleared.txt\ndump attributes cleared.hex\nkey Esc\n");
    EXPECT_TRUE(Shows("first.png", 1));
    EXPECT_TRUE(Shows("first4.png", 1));
    EXPECT_TRUE(Shows("second.png", 3));
    EXPECT_TRUE(Shows("second4.png", 3));
    EXPECT_TRUE(Shows("last.png", 4));
    EXPECT_EQ(Tagged("cleared.txt", "cleared.hex"), (std::vector<bool>(4, false)));
}

// Esc during the wait after picture 3 was decoded: picture 3 is put up, and
// the show stops before picture 4, whose tag stays. With no tagged picture
// left after it, the Esc is thrown away and the last picture stays up.
TEST_F(SlideShowTest, EscBetweenPicturesKeepsTheRemainingTags) {
    Run(std::string("key Enter\nkey S\n") + TagOneThreeFour +
        "key Enter\nkey Enter\ndump screen first.png\nkey Esc\n"
        "dump text menu.txt\nkey S\ndump text left.txt\ndump attributes left.hex\n"
        // Tags 1 and 3 only: 4 is untagged by its second Space.
        "key Home\nkey Space\nkey Right\nkey Space\nkey Space\nkey Enter\nkey Enter\n"
        "dump screen first2.png\nkey Esc\ndump screen end.png\nkey Space\n"
        "key S\ndump text none.txt\ndump attributes none.hex\nkey Esc\n");
    EXPECT_TRUE(Shows("first.png", 1));
    EXPECT_NE(ColumnOf(Dump("menu.txt"), 1, " Show  Print"), 0);
    EXPECT_EQ(Tagged("left.txt", "left.hex"), (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE(Shows("first2.png", 1));
    EXPECT_TRUE(Shows("end.png", 3));
    EXPECT_EQ(Tagged("none.txt", "none.hex"), (std::vector<bool>(4, false)));
}

// In VGA a narrow picture too is drawn on a new 16-colour screen while it
// loads: it is up before the wait, which then holds it.
TEST_F(SlideShowTest, VgaPutsEachPictureUpAsItLoads) {
    Run("key Enter\n" + NextDisplayMode + NextDisplayMode +
        "key S\nkey Space\nkey Right\nkey Space\nkey Enter\nkey Enter\n"
        "dump screen loaded.png\nwait 6\ndump screen end.png\nkey Space\n");
    EXPECT_TRUE(Shows("loaded.png", 3, Mode0Eh));
    EXPECT_TRUE(Shows("end.png", 3, Mode0Eh));
}

// "5. Space Bar": a picture stays until a key ends the wait, or until more
// than 3600 seconds have passed. The key is taken for the next picture and
// does not end the show.
TEST_F(SlideShowTest, SpaceBarHoldsEachPictureUntilAKey) {
    Run(std::string("key Enter\nkey S\n") + TagOneThreeFour + "key Enter\n" + Keys("Down", 4) +
        "key Enter\ndump screen first.png\nwait 3000\ndump screen first3000.png\nkey X\n"
        "dump screen second.png\nwait 3601\ndump screen last.png\nkey Space\n"
        "key S\nkey Space\nkey Enter\ndump text delay.txt\ndump attributes delay.hex\n"
        "key Esc\n");
    EXPECT_TRUE(Shows("first.png", 1));
    EXPECT_TRUE(Shows("first3000.png", 1));
    EXPECT_TRUE(Shows("second.png", 3));
    EXPECT_TRUE(Shows("last.png", 4));
    EXPECT_EQ(MenuItemAttribute(Dump("delay.txt"), Dump("delay.hex"), "5. Space Bar") >> 4,
              HighlightBack);
}

// A file that is not a GIF picture: Enter on it brings the list straight
// back, and the slide show passes over it, timing the next picture from the
// moment the delay menu closed.
TEST_F(ShowTest, UnreadablePictureIsPassedOverInSilence) {
    WriteFile(At("BAD.GIF"), "this is not a picture");
    const auto good = Put("GOOD", 320, 200, 256, 15);
    Run("key Enter\nkey S\nkey Enter\ndump text back.txt\n"
        "key Space\nkey Space\nkey Enter\nkey Enter\ndump screen waiting.png\nwait 6\n"
        "dump screen good.png\nkey Space\n");
    const auto back = Dump("back.txt");
    EXPECT_NE(back.find("\u2561 show \u255e"), std::string::npos);
    EXPECT_EQ(back.find("Loading"), std::string::npos);
    PngImage waiting;
    ASSERT_TRUE(ReadPng(At("waiting.png").string(), waiting));
    EXPECT_EQ(waiting.width * 1000 + waiting.height, 640400) << "the text screen";
    EXPECT_TRUE(ShowsPicture(At("good.png"), good, RegistersOf(good), Mode13h));
}

// ---- The sample pictures in every display mode ---------------------------------------------

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Size& size) {
        return out << size.width << "x" << size.height;
    }
};

// Smart: up to 320 wide in mode 13h, wider in a 16-colour mode by height;
// MCGA: always 13h; VGA: always a 16-colour mode.
Size ScreenFor(int displayMode, int width, int height) {
    if (displayMode == 2 || (displayMode == 1 && width <= 320)) return {320, 200};
    if (height <= 200) return {640, 200};
    if (height <= 350) return {640, 350};
    return {640, 480};
}

TEST_F(ShowTest, EverySamplePictureInEveryDisplayMode) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(KAVELO_SAMPLES_DIR)) {
        if (entry.path().extension() != ".GIF") continue;
        fs::copy_file(entry.path(), At(entry.path().filename().string()));
        names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 10u);
    const int n = int(names.size());
    std::string script = "key Enter\n";
    for (int mode = 1; mode <= 3; ++mode) {
        if (mode > 1) script += NextDisplayMode;
        script += "key S\n";
        for (int i = 0; i < n; ++i) {
            script += "key Enter\ndump screen " + std::to_string(mode) + "_" + names[size_t(i)] +
                      ".png\nkey Esc\nkey Right\n";
        }
        script += "key Esc\n";
    }
    Run(script);

    // The catalogue holds each picture's size, in list order.
    const auto catalogue = ReadFile(At("GIF.DTA"));
    ASSERT_EQ(catalogue.size(), 12240u);
    for (int i = 0; i < n; ++i) {
        const auto* record = reinterpret_cast<const uint8_t*>(catalogue.data()) + i * 48;
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(record + 1), names[size_t(i)].size()),
                  names[size_t(i)]);
        const int width = record[9] | record[10] << 8;
        const int height = record[11] | record[12] << 8;
        for (int mode = 1; mode <= 3; ++mode) {
            const std::string png = std::to_string(mode) + "_" + names[size_t(i)] + ".png";
            SCOPED_TRACE(png);
            PngImage image;
            ASSERT_TRUE(ReadPng(At(png).string(), image));
            EXPECT_EQ((Size{image.width, image.height}), ScreenFor(mode, width, height));
            std::set<uint32_t> seen;
            for (int p = 0; p < image.width * image.height; ++p) {
                const auto* rgb = &image.rgb[size_t(p) * 3];
                seen.insert(uint32_t(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]);
            }
            // A picture, not a blank screen; a 16-colour mode shows 16 at most.
            EXPECT_GT(seen.size(), 1u);
            if (image.width == 640) {
                EXPECT_LE(seen.size(), 16u);
            }
        }
    }
}

}  // namespace
