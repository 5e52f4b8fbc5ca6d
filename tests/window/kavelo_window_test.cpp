// KAVELO in its window under a window manager, as a person meets it: the
// pointer captured by a click and released by Ctrl+F10, the menu read in a
// window smaller than the screen, and the window destroyed by another client
// while a description waits to be saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "frontends/window.h"
#include "machine/display.h"
#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tests/window/window_harness.h"

namespace {

namespace fs = std::filesystem;
using test_support::PngImage;

// The menu bar has seven items; mouse steps stop at its ends.
constexpr int MenuItems = 7;
constexpr const char* Description = "SEEN THROUGH THE WINDOW";

bool CopySamples(const fs::path& directory) {
    std::error_code error;
    fs::copy(KAVELO_SAMPLES_DIR, directory, error);
    return !error && fs::exists(directory / "AURORA.GIF");
}

std::string MenuDump(int item) {
    return "menu" + std::to_string(item) + ".png";
}

class KaveloWindowTest : public testing::Test {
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
        ASSERT_TRUE(CopySamples(dir.path()) && CopySamples(headless.path()))
            << "no sample pictures in " << KAVELO_SAMPLES_DIR << " (build target samples)";
    }

    void TearDown() override {
        if (pid > 0) window_test::WaitForExit(pid, 0);
    }

    static bool HaveWindowManager() { return windowManager >= 0; }

    void RunHeadless(const std::string& script) {
        ASSERT_EQ(test_support::RunHeadless(KAVELO_BINARY, headless.path(), script).exitCode, 0);
    }

    PngImage HeadlessDump(const std::string& name) {
        PngImage dump;
        EXPECT_TRUE(test_support::ReadPng((headless.path() / name).string(), dump)) << name;
        return dump;
    }

    bool StartInWindow() {
        pid =
            window_test::StartProgram(KAVELO_BINARY, dir.path(), {"KAVELO_FRONTEND=window"}, Log());
        window = pid > 0 ? window_test::FindWindow(pid, 10) : "";
        // Wholly on the 1280x1024 desktop with a title bar, so that its
        // picture can be taken.
        return !window.empty() &&
               window_test::Run("xdotool windowsize --sync " + window + " 960 720");
    }

    fs::path Log() const { return dir.path() / "window.log"; }

    PngImage Shot() {
        PngImage shot;
        window_test::Screenshot(window, dir.path() / "shot.png", shot);
        return shot;
    }

    // Which of the dumps the window shows, waiting up to `seconds` for one
    // that `wanted` accepts; -1 when it shows none of them.
    int WaitToShowOneOf(
        const std::vector<PngImage>& dumps, double seconds,
        bool (*wanted)(int) = [](int) { return true; }) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int shown = -1;
        do {
            const auto shot = Shot();
            shown = -1;
            for (size_t i = 0; i < dumps.size() && shot.width > 0; ++i) {
                if (window_test::Shows(window_test::Compare(shot, dumps[i]), dumps[i]))
                    shown = static_cast<int>(i);
            }
            if (shown >= 0 && wanted(shown)) return shown;
            window_test::Sleep(0.1);
        } while (std::chrono::steady_clock::now() < deadline);
        return shown;
    }

    // Moves the host pointer by (dx, dy) ten times, as a hand would.
    static bool MovePointerInSteps(int dx, int dy) {
        for (int i = 0; i < 10; ++i) {
            if (!window_test::Run("xdotool mousemove_relative -- " + std::to_string(dx) + " " +
                                  std::to_string(dy)))
                return false;
            window_test::Sleep(0.05);
        }
        return true;
    }

    int Finish(double seconds) {
        const int code = window_test::WaitForExit(pid, seconds);
        pid = -1;
        return code;
    }

    static inline pid_t windowManager = -1;
    test_support::TempDir dir;
    test_support::TempDir headless;
    pid_t pid = -1;
    std::string window;
};

TEST_F(KaveloWindowTest, AClickCapturesThePointerForTheMenusUntilCtrlF10) {
    if (!HaveWindowManager()) GTEST_SKIP() << "needs a window manager (openbox)";
    std::string script = "key Enter\ndump screen " + MenuDump(0) + "\n";
    for (int item = 1; item < MenuItems; ++item)
        script += "key Right\ndump screen " + MenuDump(item) + "\n";
    ASSERT_NO_FATAL_FAILURE(RunHeadless(script));
    std::vector<PngImage> menus;
    for (int item = 0; item < MenuItems; ++item) menus.push_back(HeadlessDump(MenuDump(item)));

    ASSERT_TRUE(StartInWindow()) << test_support::ReadFile(Log());
    ASSERT_TRUE(window_test::TypeKeys(window, "Return"));
    ASSERT_EQ(WaitToShowOneOf(menus, 5), 0);

    // At the window's right edge: the captured pointer cannot leave the
    // window, and motion beyond its edge must still count.
    const auto shot = Shot();
    ASSERT_TRUE(window_test::Run("xdotool mousemove --window " + window + " " +
                                 std::to_string(shot.width - 10) + " " +
                                 std::to_string(shot.height / 2)));
    EXPECT_FALSE(window_test::PointerHidden()) << "the pointer is hidden before a click";
    EXPECT_EQ(window_test::WindowTitle(window), "KAVELO");

    ASSERT_TRUE(window_test::Run("xdotool click 1"));
    EXPECT_TRUE(window_test::WaitFor(5, window_test::PointerHidden))
        << "a click into the window does not hide the pointer";
    EXPECT_NE(window_test::WindowTitle(window).find("Ctrl+F10"), std::string::npos)
        << window_test::WindowTitle(window);
    // A click on the menu bar would choose Show: the capturing click is not
    // the program's.
    window_test::Sleep(0.3);
    EXPECT_EQ(WaitToShowOneOf(menus, 1), 0) << "the capturing click reached the program";

    // 400 pixels right in 40-pixel steps: 20 driver units each, more than
    // the menu's step of 8, so each step moves the highlight an item.
    ASSERT_TRUE(MovePointerInSteps(40, 0));
    const int moved = WaitToShowOneOf(menus, 5, [](int item) { return item == MenuItems - 1; });
    RecordProperty("items moved", moved);
    EXPECT_GE(moved, 3) << "the highlight moved " << moved << " items";

    ASSERT_TRUE(window_test::TypeKeys(window, "ctrl+F10"));
    EXPECT_TRUE(window_test::WaitFor(5, [] { return !window_test::PointerHidden(); }))
        << "Ctrl+F10 does not give the pointer back";
    EXPECT_EQ(window_test::WindowTitle(window), "KAVELO");
    // The free pointer is the desktop's again.
    ASSERT_TRUE(MovePointerInSteps(-40, 0));
    window_test::Sleep(0.3);
    EXPECT_EQ(WaitToShowOneOf(menus, 1), moved) << "the released pointer still moves the menu";

    ASSERT_TRUE(window_test::CloseWindow(window));
    EXPECT_EQ(Finish(10), 0) << test_support::ReadFile(Log());
}

// Each native pixel of a glyph where the foreground shows, against the
// window's pixel that holds its centre: that pixel must carry some of the
// ink (nearest neighbour below 1x shows another column there, often the
// background, and "I" turns into "[").
int UnseenInk(const PngImage& wide, const std::vector<uint8_t>& characters, const PngImage& shot,
              const platform::window::Area& area) {
    int unseen = 0;
    for (int cell = 0; cell < 80 * 25; ++cell) {
        const uint8_t character = characters[cell];
        if (std::isalnum(character) == 0) continue;
        const int left = cell % 80 * 9, top = cell / 80 * 16;
        const auto background = wide.At(left + 8, top);
        for (int line = 0; line < 16; ++line) {
            const uint8_t bits = platform::Font8x16[character * 16 + line];
            for (int x = 0; x < 8; ++x) {
                if ((bits & (0x80 >> x)) == 0) continue;
                const auto ink = wide.At(left + x, top + line);
                const auto seen = shot.At(area.x + (2 * (left + x) + 1) * area.width / 1440,
                                          area.y + (2 * (top + line) + 1) * area.height / 800);
                // On the channel where ink and background differ most.
                const int channels[3][3] = {{ink.r, background.r, seen.r},
                                            {ink.g, background.g, seen.g},
                                            {ink.b, background.b, seen.b}};
                const auto* c = std::max_element(
                    std::begin(channels), std::end(channels), [](const auto& a, const auto& b) {
                        return std::abs(a[0] - a[1]) < std::abs(b[0] - b[1]);
                    });
                const int contrast = std::abs((*c)[0] - (*c)[1]);
                if (std::abs((*c)[2] - (*c)[1]) * 100 < contrast * 8) ++unseen;
            }
        }
    }
    return unseen;
}

TEST_F(KaveloWindowTest, InAWindowSmallerThanTheScreenEveryLetterStaysLegible) {
    ASSERT_NO_FATAL_FAILURE(RunHeadless("key Enter\ndump screen menu.png\ndump text menu.txt\n"));
    const auto characters =
        window_test::TextDumpCharacters(test_support::ReadFile(headless.path() / "menu.txt"));
    ASSERT_EQ(characters.size(), 80u * 25);
    const auto wide = window_test::WidenText(HeadlessDump("menu.png"), characters);

    ASSERT_TRUE(StartInWindow()) << test_support::ReadFile(Log());
    ASSERT_TRUE(window_test::Run("xdotool windowsize --sync " + window + " 400 300"));
    ASSERT_TRUE(window_test::TypeKeys(window, "Return"));
    const auto area = platform::window::PictureArea(400, 300, 720, 400);
    const auto expected = window_test::AreaAverage(wide, area.width, area.height);

    // The window shows the menu scaled down by area averaging, give or take
    // a unit of rounding (the menu hides the cursor).
    PngImage shot;
    int differing = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        shot = Shot();
        if (shot.width == 400 && shot.height == 300) {
            differing = 0;
            for (int y = 0; y < area.height; ++y) {
                for (int x = 0; x < area.width; ++x) {
                    const auto a = shot.At(area.x + x, area.y + y), b = expected.At(x, y);
                    differing += std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 ||
                                         std::abs(a.b - b.b) > 1
                                     ? 1
                                     : 0;
                }
            }
            if (differing == 0) break;
        }
        window_test::Sleep(0.1);
    }
    ASSERT_EQ(shot.width, 400);
    ASSERT_EQ(shot.height, 300);
    RecordProperty("differing pixels", differing);
    EXPECT_EQ(differing, 0) << "pixels unlike the menu scaled down by area averaging";
    EXPECT_EQ(UnseenInk(wide, characters, shot, area), 0);
    EXPECT_EQ(UnseenInk(wide, characters, expected, {0, 0, area.width, area.height}), 0);

    ASSERT_TRUE(window_test::CloseWindow(window));
    EXPECT_EQ(Finish(10), 0) << test_support::ReadFile(Log());
}

// `xdotool windowclose` destroys the window without asking: the program ends
// as when the window is closed, saving the description still being typed (one
// entered with Enter is saved at once).
TEST_F(KaveloWindowTest, AWindowDestroyedFromOutsideEndsTheProgramAsACloseDoes) {
    const std::string keys = "key Enter\nkey i\nkey Enter\ntype " + std::string(Description) +
                             "\ndump screen typed.png\n";
    ASSERT_NO_FATAL_FAILURE(RunHeadless(keys));
    const auto typed = HeadlessDump("typed.png");

    ASSERT_TRUE(StartInWindow()) << test_support::ReadFile(Log());
    ASSERT_TRUE(window_test::TypeKeys(window, "Return i Return"));
    ASSERT_TRUE(window_test::TypeText(window, Description));
    ASSERT_EQ(WaitToShowOneOf({typed}, 5), 0) << "the description was not typed";
    ASSERT_FALSE(fs::exists(dir.path() / "GIF.DTA") &&
                 test_support::ReadFile(dir.path() / "GIF.DTA").find(Description) !=
                     std::string::npos)
        << "saved before the window went";

    ASSERT_TRUE(window_test::Run("xdotool windowclose " + window));
    const int code = Finish(10);
    const std::string log = test_support::ReadFile(Log());
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(log.find("X Error"), std::string::npos) << log;
    const std::string catalogue = test_support::ReadFile(dir.path() / "GIF.DTA");
    EXPECT_EQ(catalogue.size(), 12240u);
    EXPECT_NE(catalogue.find(Description), std::string::npos);
}

}  // namespace
