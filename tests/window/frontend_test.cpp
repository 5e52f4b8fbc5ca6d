// The window frontend in this process, on the test's X display: what the
// window shows in each mode, the BIOS codes and mouse-driver events that host
// input becomes, and the pace of video traffic that makes transitions visible.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "frontends/window.h"
#include "machine/display.h"
#include "machine/frontend.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/mouse.h"
#include "machine/speaker.h"
#include "machine/text_screen.h"
#include "machine/video.h"
#include "tests/support/run_program.h"
#include "tests/window/window_harness.h"

namespace {

using namespace platform;
using test_support::PngImage;
using Pixel = PngImage::Pixel;

constexpr uint16_t HiddenCursor = 0x2000;

class WindowFrontendTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!window_test::HaveDisplay() || !window_test::HaveDisplayTools()) return;
        ResetMachine();
        SetVideoPacing(1.0);
        std::string error;
        started = window::Start(error);
        if (started) windowId = window_test::FindWindow(getpid(), 5);
    }

    static void TearDownTestSuite() {
        if (started) ActiveFrontend().shutdown();
        started = false;
        SetVideoPacing(0);
    }

    void SetUp() override {
        if (!started || windowId.empty()) {
            GTEST_SKIP() << "needs an X display with xdotool and import (run under xvfb-run)";
        }
        keyboard::Flush();
    }

    // Lets the frontend pump events and present what the machine shows.
    static void Settle(uint32_t milliseconds = 150) { speaker::Delay(milliseconds); }

    PngImage Shot() {
        PngImage shot;
        EXPECT_TRUE(window_test::Screenshot(windowId, dir.path() / "shot.png", shot));
        return shot;
    }

    static PngImage Dump() {
        RgbImage image;
        RenderDisplay(image, true, false);
        return window_test::FromDisplay(image);
    }

    static inline bool started = false;
    static inline std::string windowId;
    test_support::TempDir dir;
};

// ---- What the window shows ------------------------------------------------

void ShowTextScreen() {
    video::SetMode(video::ModeText);
    std::array<uint8_t, TextImageBytes> image{};
    for (int cell = 0; cell < TextColumns * TextRows; ++cell) {
        image[cell * 2] = static_cast<uint8_t>(cell);
        image[cell * 2 + 1] = static_cast<uint8_t>((cell / 3) % 128);  // every colour, no blink
    }
    text::WriteImage(image);
    text::SetCursorShape(HiddenCursor);
}

void ShowMode13() {
    video::SetMode(video::Mode320x200);
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i % 64);
        palette[3 * i + 1] = static_cast<uint8_t>((i * 5) % 64);
        palette[3 * i + 2] = static_cast<uint8_t>(63 - i / 4);
    }
    video::LoadDac(palette);
    std::array<uint8_t, 320> row{};
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) row[x] = static_cast<uint8_t>((x ^ y) + y);
        video::WriteBlock(static_cast<uint32_t>(y) * 320, row);
    }
}

// Fills the planes byte by byte through set/reset, one colour a byte, and
// starts the display `startRow` rows down.
void ShowPlanar(uint8_t mode, int startRow) {
    video::SetMode(mode);
    video::WriteGraphicsController(1, 0x0F);
    const int bytes = 80 * (video::PlanarModeRows(mode) + startRow);
    for (int offset = 0; offset < bytes; ++offset) {
        video::WriteGraphicsController(0, static_cast<uint8_t>((offset / 3 + offset / 80) % 16));
        video::WritePlanar(static_cast<uint32_t>(offset), 0);
    }
    const int start = 80 * startRow;
    video::WriteCrtc(0x0C, static_cast<uint8_t>(start >> 8));
    video::WriteCrtc(0x0D, static_cast<uint8_t>(start & 0xFF));
}

TEST_F(WindowFrontendTest, EachModeIsShownAsTheDisplayDrawsIt) {
    struct {
        const char* what;
        void (*show)();
    } const cases[] = {
        {"text", ShowTextScreen},
        {"mode 13h", ShowMode13},
        {"mode 0Eh", [] { ShowPlanar(video::Mode640x200, 0); }},
        {"mode 10h", [] { ShowPlanar(video::Mode640x350, 0); }},
        {"mode 12h from row 37", [] { ShowPlanar(video::Mode640x480, 37); }},
    };
    for (const auto& c : cases) {
        c.show();
        Settle();
        const auto shot = Shot();
        const auto result = window_test::Compare(shot, Dump());
        EXPECT_EQ(result.differing, 0) << c.what;
        EXPECT_EQ(result.litBorder, 0) << c.what;
    }
}

TEST_F(WindowFrontendTest, AResizedWindowKeepsTheShapeWithBlackBorders) {
    ShowMode13();
    Settle();
    const auto before = Shot();
    ASSERT_TRUE(window_test::Run("xdotool windowsize " + windowId + " 1000 600"));
    PngImage wide;
    for (int attempt = 0; attempt < 50 && (wide.width != 1000 || wide.height != 600); ++attempt) {
        Settle(100);
        wide = Shot();
    }
    Settle(100);
    wide = Shot();
    ASSERT_TRUE(window_test::Run("xdotool windowsize " + windowId + " " +
                                 std::to_string(before.width) + " " +
                                 std::to_string(before.height)));
    Settle(300);
    EXPECT_EQ(wide.width, 1000);
    EXPECT_EQ(wide.height, 600);
    const auto result = window_test::Compare(wide, Dump());
    EXPECT_EQ(result.differing, 0);
    EXPECT_EQ(result.litBorder, 0);
    // The picture is 800x600 in the middle: columns 0 to 99 are border.
    EXPECT_EQ(wide.At(99, 300), (Pixel{0, 0, 0}));
    EXPECT_EQ(wide.At(100, 0), window_test::ShownPixel(wide, 320, 200, 0, 0));
}

// The ninth column of a cell shows the background, except for the
// line-drawing characters 192 to 223, whose eighth column goes on into it.
TEST_F(WindowFrontendTest, LineDrawingCharactersJoinAcrossTheNinthColumn) {
    ShowTextScreen();
    text::SetAttribute(0x1E);  // yellow on blue
    text::GotoXY(1, 1);
    text::WriteRepeated(196, 80);  // a horizontal line
    text::WriteRepeated(177, 80);  // the medium shade, not a line character
    Settle();
    const auto shot = Shot();
    const Pixel yellow{255, 255, 85};
    const Pixel blue{0, 0, 170};
    for (int line = 0; line < 16; ++line) {
        const uint8_t lineBits = Font8x16[196 * 16 + line];
        const uint8_t shadeBits = Font8x16[177 * 16 + line];
        for (int column : {0, 39, 78}) {
            const int ninth = column * 9 + 8;
            EXPECT_EQ(window_test::ShownPixel(shot, 720, 400, ninth, line),
                      (lineBits & 1) ? yellow : blue)
                << "line character, scan line " << line;
            EXPECT_EQ(window_test::ShownPixel(shot, 720, 400, ninth, 16 + line), blue)
                << "shade, scan line " << line << " bits " << int(shadeBits);
        }
    }
}

// The cursor (scan lines 6 and 7 of the old 8-line cell: the bottom of the
// 16-line cell) is shown in some frames and not in others.
TEST_F(WindowFrontendTest, TheCursorBlinks) {
    ShowTextScreen();
    text::SetAttribute(0x07);
    text::ClearRect(10, 5, 10, 5);
    text::GotoXY(10, 5);
    text::SetCursorShape(0x0607);
    bool seenOn = false, seenOff = false;
    for (int i = 0; i < 20 && !(seenOn && seenOff); ++i) {
        Settle(60);
        const auto shot = Shot();
        const Pixel bottom = window_test::ShownPixel(shot, 720, 400, 9 * 9 + 4, 4 * 16 + 15);
        (bottom == Pixel{0, 0, 0} ? seenOff : seenOn) = true;
    }
    EXPECT_TRUE(seenOn);
    EXPECT_TRUE(seenOff);
    text::SetCursorShape(HiddenCursor);
}

// ---- Input ----------------------------------------------------------------

std::vector<KeyCode> QueuedKeys() {
    std::vector<KeyCode> keys;
    const auto& board = TheMachine.keyboard;
    for (int i = 0; i < board.count; ++i)
        keys.push_back(board.queue[(board.head + i) % KeyQueueSize]);
    return keys;
}

std::string Describe(uint8_t character, uint8_t scan) {
    return "(" + std::to_string(character) + "," + std::to_string(scan) + ")";
}

// Polls as the program would until `count` keys are queued or five seconds
// passed.
void PollForKeys(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (static_cast<size_t>(TheMachine.keyboard.count) < count &&
           std::chrono::steady_clock::now() < deadline) {
        keyboard::KeyWaiting();
    }
}

TEST_F(WindowFrontendTest, HostKeysArriveAsBiosCodes) {
    ShowTextScreen();
    Settle();
    struct {
        const char* key;
        uint8_t character, scan;
    } const cases[] = {
        {"a", 'a', 30},     {"shift+a", 'A', 30}, {"shift+1", '!', 2},  {"space", ' ', 57},
        {"Return", 13, 28}, {"Escape", 27, 1},    {"BackSpace", 8, 14}, {"Tab", 9, 15},
        {"Up", 0, 72},      {"Down", 0, 80},      {"Left", 0, 75},      {"Right", 0, 77},
        {"Home", 0, 71},    {"End", 0, 79},       {"Prior", 0, 73},     {"Next", 0, 81},
        {"Insert", 0, 82},  {"Delete", 0, 83},    {"F1", 0, 59},        {"F10", 0, 68},
        {"alt+q", 0, 16},   {"alt+p", 0, 25},     {"alt+a", 0, 30},     {"alt+l", 0, 38},
        {"alt+z", 0, 44},   {"alt+m", 0, 50},     {"eacute", 130, 0},   {"sterling", 156, 0},
    };
    std::string keys;
    for (const auto& c : cases) keys += std::string(" ") + c.key;
    ASSERT_TRUE(window_test::TypeKeys(windowId, keys, [] { keyboard::KeyWaiting(); }));
    PollForKeys(std::size(cases));
    const auto queued = QueuedKeys();
    std::string expected, got;
    for (const auto& c : cases) expected += Describe(c.character, c.scan);
    for (const auto& k : queued) got += Describe(k.character, k.scan);
    EXPECT_EQ(got, expected) << "for" << keys;
}

// Polls as the program would, so the frontend takes host events, until
// `done` or five seconds passed (events may be slow on a busy machine).
template <typename Done>
bool PollUntil(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        mouse::Read();
    }
    return true;
}

// Polls for a while, for events that should not come.
void PollFor(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) mouse::Read();
}

// Clicks into the window, which captures the pointer, and checks that the
// click itself reached no one.
void CaptureWithAClick(const std::string& windowId) {
    ASSERT_TRUE(window_test::Run("xdotool mousemove --window " + windowId + " 300 300"));
    mouse::Presses(0);
    ASSERT_TRUE(window_test::Run("xdotool click 1"));
    EXPECT_TRUE(PollUntil([&windowId] {
        return window_test::WindowTitle(windowId).find("Ctrl+F10") != std::string::npos;
    }));
    PollFor(0.1);
    EXPECT_EQ(mouse::Presses(0).count, 0) << "the capturing click reached the driver";
}

TEST_F(WindowFrontendTest, PointerMotionAndButtonsFeedTheMouseDriverOnceCaptured) {
    ShowTextScreen();
    Settle();
    const auto shot = Shot();
    const auto area = window::PictureArea(shot.width, shot.height, 720, 400);
    // The free pointer is the desktop's.
    ASSERT_TRUE(window_test::Run("xdotool mousemove --window " + windowId + " 300 300"));
    mouse::SetPosition(100, 50);
    ASSERT_TRUE(window_test::Run("xdotool mousemove_relative -- 120 -60"));
    PollFor(0.3);
    EXPECT_EQ(mouse::Read().x, 100);

    ASSERT_NO_FATAL_FAILURE(CaptureWithAClick(windowId));
    mouse::SetPosition(100, 50);
    ASSERT_TRUE(window_test::Run("xdotool mousemove_relative -- 120 -60"));
    ASSERT_TRUE(PollUntil([] { return mouse::Read().y != 50; }));
    PollFor(0.1);
    const auto moved = mouse::Read();
    // Crossing the picture's width crosses the driver's 640 units, its height 200.
    EXPECT_NEAR(moved.x, 100 + 120 * 640 / area.width, 1);
    EXPECT_NEAR(moved.y, 50 - 60 * 200 / area.height, 1);

    mouse::Presses(0);
    mouse::Releases(1);
    ASSERT_TRUE(window_test::Run("xdotool click 1 click 3 click 3"));
    EXPECT_TRUE(PollUntil([] {
        static int releases = 0;
        releases += mouse::Releases(1).count;
        return releases >= 2;
    }));
    EXPECT_EQ(mouse::Presses(0).count, 1);
    EXPECT_EQ(mouse::Read().buttons, 0);

    // Ctrl+F10 gives the pointer back, and is no key for the program.
    ASSERT_TRUE(window_test::TypeKeys(windowId, "ctrl+F10", [] { mouse::Read(); }));
    EXPECT_TRUE(PollUntil([] { return window_test::WindowTitle(windowId) == "KAVELO"; }));
    mouse::SetPosition(100, 50);
    ASSERT_TRUE(window_test::Run("xdotool mousemove_relative -- 120 -60"));
    PollFor(0.3);
    EXPECT_EQ(mouse::Read().x, 100);
    EXPECT_TRUE(keyboard::QueueEmpty());
}

TEST_F(WindowFrontendTest, LosingTheFocusReleasesThePointer) {
    ShowTextScreen();
    Settle();
    ASSERT_NO_FATAL_FAILURE(CaptureWithAClick(windowId));
    ASSERT_TRUE(window_test::FocusAnotherWindow());
    EXPECT_TRUE(PollUntil([] { return window_test::WindowTitle(windowId) == "KAVELO"; }));
    mouse::SetPosition(100, 50);
    ASSERT_TRUE(window_test::Run("xdotool mousemove_relative -- 120 -60"));
    PollFor(0.3);
    EXPECT_EQ(mouse::Read().x, 100);
    window_test::CloseOtherWindow();
}

// A graphics picture keeps the captured pointer: its motion still moves the
// driver, dragging with a button held too.
TEST_F(WindowFrontendTest, InAGraphicsModeTheCapturedPointerStillMovesTheDriver) {
    ShowMode13();
    Settle();
    ASSERT_NO_FATAL_FAILURE(CaptureWithAClick(windowId));
    mouse::SetPosition(320, 100);
    ASSERT_TRUE(window_test::Run("xdotool mousedown 1 mousemove_relative -- 200 100"));
    EXPECT_TRUE(PollUntil([] { return mouse::Read().y > 100; }));
    const auto moved = mouse::Read();
    EXPECT_GT(moved.x, 320);
    EXPECT_EQ(moved.buttons, 1);
    ASSERT_TRUE(window_test::Run("xdotool mouseup 1"));
    EXPECT_TRUE(PollUntil([] { return mouse::Read().buttons == 0; }));
}

// ---- Pacing ---------------------------------------------------------------

// What a piece of video work took by the program's own clock, and the frames
// the window presented meanwhile. A busy machine only makes paced work
// slower, so its bounds are lower bounds; what must be quick is judged by
// frames, which a stall of the test adds at most one to.
struct Paced {
    double seconds = 0;
    uint64_t frames = 0;
};

template <typename Work>
Paced Measure(Work work) {
    const uint64_t frames = window::PresentedFrames();
    const uint64_t start = ClockMicros();
    work();
    return {static_cast<double>(ClockMicros() - start) / 1e6, window::PresentedFrames() - frames};
}

std::array<uint8_t, Mode13Bytes> Picture() {
    std::array<uint8_t, Mode13Bytes> picture{};
    for (int i = 0; i < Mode13Bytes; ++i) picture[i] = static_cast<uint8_t>(i / 320 + i % 320);
    return picture;
}

void StartPictureScreen() {
    video::SetMode(video::Mode320x200);
    speaker::Delay(50);
}

// Row i of the picture sweeps from the bottom (Up) or the top (Down) to its
// place: 20100 row copies for 200 rows.
void Zip(const std::array<uint8_t, Mode13Bytes>& picture, bool up) {
    const auto row = [&picture](int i) { return std::span(picture).subspan(i * 320, 320); };
    if (up) {
        for (int i = 0; i < 200; ++i) {
            for (int j = 199; j >= i; --j) video::WriteBlock(j * 320, row(i));
        }
    } else {
        for (int i = 199; i >= 0; --i) {
            for (int j = 0; j <= i; ++j) video::WriteBlock(j * 320, row(i));
        }
    }
}

// 16000 steps of 16 single-pixel writes, one in each 80x50 tile.
void FadeIn(const std::array<uint8_t, Mode13Bytes>& picture) {
    uint32_t seed = 0;
    const auto draw = [&seed](uint32_t n) {
        seed = seed * 134775813u + 1;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 16000; ++step) {
        const uint32_t x = draw(80), y = draw(50);
        for (uint32_t dx = 0; dx < 320; dx += 80) {
            for (uint32_t dy = 0; dy < 200; dy += 50) {
                const uint32_t at = (y + dy) * 320 + x + dx;
                video::WriteByte(at, picture[at]);
            }
        }
    }
    video::WriteBlock(0, picture);
}

TEST_F(WindowFrontendTest, ZipsAndFadeInAreSeenAsTheyHappen) {
    const auto picture = Picture();
    struct {
        const char* what;
        void (*run)(const std::array<uint8_t, Mode13Bytes>&);
    } const cases[] = {
        {"Zip Up", [](const auto& p) { Zip(p, true); }},
        {"Zip Down", [](const auto& p) { Zip(p, false); }},
        {"Fade In", FadeIn},
    };
    for (const auto& c : cases) {
        StartPictureScreen();
        const Paced paced = Measure([&] { c.run(picture); });
        RecordProperty(std::string(c.what) + " seconds", std::to_string(paced.seconds));
        RecordProperty(std::string(c.what) + " frames", std::to_string(paced.frames));
        EXPECT_GE(paced.frames, 20u) << c.what;
        EXPECT_GE(paced.seconds, 1.0) << c.what;
        EXPECT_EQ(TheMachine.vga.screen13, picture) << c.what;
    }
}

TEST_F(WindowFrontendTest, ReplaceIsImmediate) {
    const auto picture = Picture();
    StartPictureScreen();
    const Paced paced = Measure([&] { video::WriteBlock(0, picture); });
    RecordProperty("Replace seconds", std::to_string(paced.seconds));
    RecordProperty("Replace frames", std::to_string(paced.frames));
    // Paced like a zip it would take a second: some sixty frames.
    EXPECT_LE(paced.frames, 3u);
}

// The viewer's 256-colour scroll redraws the screen from the pages, 200 rows
// of 320 bytes a step; the steps follow each other as frames.
TEST_F(WindowFrontendTest, A256ColourScrollIsPresentedStepByStep) {
    const auto picture = Picture();
    StartPictureScreen();
    const Paced paced = Measure([&picture] {
        for (int step = 0; step < 40; ++step) {
            for (int row = 0; row < 200; ++row) {
                const int from = ((row + step * 4) % 200) * 320;
                video::WriteBlock(row * 320, std::span(picture).subspan(from, 320));
            }
            keyboard::KeyWaiting();
        }
    });
    RecordProperty("256-colour scroll seconds", std::to_string(paced.seconds));
    RecordProperty("256-colour scroll frames", std::to_string(paced.frames));
    // Unpaced, the 40 steps would be one or two frames.
    EXPECT_GE(paced.frames, 10u);
}

// The viewer's 16-colour scroll moves the start address once per retrace;
// each step is presented.
TEST_F(WindowFrontendTest, AScrollOfOneRowPerRetraceIsPresentedSmoothly) {
    ShowPlanar(video::Mode640x480, 100);
    Settle();
    const Paced paced = Measure([] {
        for (int row = 1; row <= 70; ++row) {
            while ((video::ReadInputStatus() & 0x08) == 0) {
            }
            while ((video::ReadInputStatus() & 0x08) != 0) {
            }
            video::WriteCrtc(0x0C, static_cast<uint8_t>((80 * row) >> 8));
            video::WriteCrtc(0x0D, static_cast<uint8_t>((80 * row) & 0xFF));
            keyboard::KeyWaiting();
        }
    });
    RecordProperty("16-colour scroll frames", std::to_string(paced.frames));
    EXPECT_GE(paced.frames, 30u);
}

// Alt+Enter toggles full screen and is no key for the program. Full screen
// itself needs a window manager, which the virtual display has not; this
// test comes last, since SDL's idea of the window's size is off afterwards.
TEST_F(WindowFrontendTest, AltEnterTypesNothing) {
    ShowMode13();
    Settle();
    ASSERT_TRUE(window_test::TypeKeys(windowId, "alt+Return alt+Return", [] { Settle(1); }));
    Settle(300);
    EXPECT_TRUE(keyboard::QueueEmpty());
}

}  // namespace
