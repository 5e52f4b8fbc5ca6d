// The full view in the window: a photograph named on the command line is
// shown over the whole window, reduced to fit by area averaging and centred
// on dark grey, its file name in the title; 1 shows it at 100%, centred.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tests/window/window_harness.h"

namespace {

namespace fs = std::filesystem;
using test_support::PngImage;

constexpr const char* Photo = "garden-1600x1000.gif";
constexpr int PhotoWidth = 1600;
constexpr int PhotoHeight = 1000;
constexpr int WindowWidth = 640;
constexpr int WindowHeight = 480;
constexpr PngImage::Pixel DarkGrey{0x28, 0x28, 0x28};

class WindowFullViewTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (window_test::HaveDisplay() && window_test::HaveDisplayTools())
            windowManager = window_test::StartWindowManager();
    }

    static void TearDownTestSuite() {
        window_test::StopWindowManager(windowManager);
        windowManager = -1;
    }

    void SetUp() override {
        if (!window_test::HaveDisplay() || !window_test::HaveDisplayTools()) {
            GTEST_SKIP() << "needs an X display with xdotool and import (run under xvfb-run)";
        }
        const fs::path photo = fs::path(KAVELO_CORPUS_DIR) / "photos" / Photo;
        ASSERT_TRUE(fs::copy_file(photo, dir.path() / Photo));
    }

    void TearDown() override {
        if (pid > 0) window_test::WaitForExit(pid, 0);
    }

    // The canvas, as the headless program dumps it.
    PngImage Canvas() {
        test_support::WriteFile(dir.path() / "script.txt", "dump screen canvas.png\n");
        const auto result = test_support::RunProgram(
            KAVELO_BINARY, {Photo}, dir.path(),
            {"KAVELO_FRONTEND=headless", "KAVELO_SCRIPT=" + (dir.path() / "script.txt").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
        PngImage canvas;
        EXPECT_TRUE(test_support::ReadPng((dir.path() / "canvas.png").string(), canvas));
        return canvas;
    }

    fs::path Log() const { return dir.path() / "window.log"; }

    // Pixels of the screenshot, from window row `top` on, unlike `expected`
    // placed at (left, top) by more than `tolerance` in a component; every
    // other pixel must be dark grey.
    static int Differing(const PngImage& shot, const PngImage& expected, int left, int top,
                         int tolerance) {
        int differing = 0;
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const bool inside =
                    x >= left && x < left + expected.width && y >= top && y < top + expected.height;
                const auto a = shot.At(x, y);
                const auto b = inside ? expected.At(x - left, y - top) : DarkGrey;
                differing += std::abs(a.r - b.r) > tolerance || std::abs(a.g - b.g) > tolerance ||
                                     std::abs(a.b - b.b) > tolerance
                                 ? 1
                                 : 0;
            }
        }
        return differing;
    }

    // Waits for the window to show `expected` at (left, top) (the overlay
    // bar goes after two seconds); the last count of differing pixels.
    int WaitToShow(const PngImage& expected, int left, int top, int tolerance) {
        int differing = -1;
        for (int attempt = 0; attempt < 60; ++attempt) {
            PngImage shot;
            if (window_test::Screenshot(window, dir.path() / "shot.png", shot) &&
                shot.width == WindowWidth && shot.height == WindowHeight) {
                differing = Differing(shot, expected, left, top, tolerance);
                if (differing == 0) break;
            }
            window_test::Sleep(0.1);
        }
        return differing;
    }

    static inline pid_t windowManager = -1;
    // For the waits, which take plain functions.
    static inline std::string window;
    static inline std::string title;
    test_support::TempDir dir;
    pid_t pid = -1;
};

TEST_F(WindowFullViewTest, APhotographIsFittedToTheWindowAndShownAtOneHundredPercent) {
    const PngImage canvas = Canvas();
    ASSERT_EQ(canvas.width, PhotoWidth);
    ASSERT_EQ(canvas.height, PhotoHeight);

    pid = test_support::SpawnProgram(KAVELO_BINARY, {Photo}, dir.path(), {"KAVELO_FRONTEND=window"},
                                     Log());
    window = pid > 0 ? window_test::FindWindow(pid, 10) : "";
    ASSERT_FALSE(window.empty()) << test_support::ReadFile(Log());
    ASSERT_TRUE(window_test::Run("xdotool windowsize --sync " + window + " " +
                                 std::to_string(WindowWidth) + " " + std::to_string(WindowHeight)));
    title = std::string("KAVELO - ") + Photo;
    EXPECT_TRUE(window_test::WaitFor(5, [] { return window_test::WindowTitle(window) == title; }))
        << window_test::WindowTitle(window);

    // 1600x1000 in 640x480: reduced to 640x400 (two fifths), 40 rows of grey
    // above and below; the window's averaging and the test's may round apart.
    const PngImage fitted = window_test::AreaAverage(canvas, 640, 400);
    EXPECT_EQ(WaitToShow(fitted, 0, 40, 2), 0) << "pixels unlike the photograph fitted";

    // At 100% the photograph's middle is at the window's middle, pixel for pixel.
    ASSERT_TRUE(window_test::TypeKeys(window, "1"));
    PngImage middle;
    middle.width = WindowWidth;
    middle.height = WindowHeight;
    middle.rgb.resize(std::size_t(WindowWidth) * WindowHeight * 3);
    const int left = PhotoWidth / 2 - WindowWidth / 2, top = PhotoHeight / 2 - WindowHeight / 2;
    for (int y = 0; y < WindowHeight; ++y) {
        const auto* from = &canvas.rgb[(std::size_t(top + y) * PhotoWidth + left) * 3];
        std::copy_n(from, WindowWidth * 3, &middle.rgb[std::size_t(y) * WindowWidth * 3]);
    }
    EXPECT_EQ(WaitToShow(middle, 0, 0, 0), 0) << "pixels unlike the photograph's middle";

    ASSERT_TRUE(window_test::CloseWindow(window));
    EXPECT_EQ(window_test::WaitForExit(pid, 10), 0) << test_support::ReadFile(Log());
    pid = -1;
}

}  // namespace
