// A program in the window, end to end, as a person meets it: typed keys,
// the window's picture against the headless dump of the same state, the
// processor it takes while it waits, and the ways it is closed.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tests/window/window_harness.h"

namespace {

using test_support::PngImage;

// The platform demo: a text screen, then (after a key) mode 13h, then (after
// another) a 16-colour planar screen.
const std::string Demo = std::string(KAVELO_TOOLS_DIR) + "/demo";

// One state of the program: the keys that lead to it, as a script line and
// as xdotool key names.
struct Step {
    const char* scriptKeys;
    const char* windowKeys;
};

constexpr Step DemoSteps[] = {
    {"", ""},
    {"key Enter\n", "Return"},
    {"key Up\n", "Up"},
};

class WindowProgramTest : public testing::Test {
protected:
    void SetUp() override {
        if (!window_test::HaveDisplay() || !window_test::HaveDisplayTools()) {
            GTEST_SKIP() << "needs an X display with xdotool and import (run under xvfb-run)";
        }
    }

    void TearDown() override {
        if (pid > 0) window_test::WaitForExit(pid, 0);
    }

    // Starts the program in its window; false when no window appeared.
    bool StartInWindow(const std::string& program) {
        pid = window_test::StartProgram(program, dir.path(), {"KAVELO_FRONTEND=window"},
                                        dir.path() / "window.log");
        window = pid > 0 ? window_test::FindWindow(pid, 10) : "";
        return !window.empty();
    }

    // Waits for the window to show the dump; the last comparison when it
    // never does.
    window_test::Comparison WaitToShow(const PngImage& dump) {
        window_test::Comparison result;
        for (int attempt = 0; attempt < 40; ++attempt) {
            PngImage shot;
            if (window_test::Screenshot(window, dir.path() / "shot.png", shot)) {
                result = window_test::Compare(shot, dump);
                if (Shows(result, dump)) return result;
            }
            window_test::Sleep(0.1);
        }
        return result;
    }

    // The same picture; in text mode one cell may differ, where the window
    // shows the blinking cursor that a dump leaves out.
    static bool Shows(const window_test::Comparison& result, const PngImage& dump) {
        const bool text = dump.width == 640 && dump.height == 400;
        return result.litBorder == 0 && (text ? result.differingCells <= 1 : result.differing == 0);
    }

    int Finish(double seconds) {
        const int code = window_test::WaitForExit(pid, seconds);
        pid = -1;
        return code;
    }

    test_support::TempDir dir;
    pid_t pid = -1;
    std::string window;
};

TEST(WindowProgramStartTest, WithoutADisplayTheProgramAsksForOne) {
    test_support::TempDir dir;
    const auto result =
        test_support::RunProgram(Demo, {}, dir.path(), {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find("needs a display"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("KAVELO_FRONTEND=headless"), std::string::npos) << result.output;
}

TEST_F(WindowProgramTest, TheWindowShowsWhatTheHeadlessDumpShows) {
    std::string script;
    for (size_t i = 0; i < std::size(DemoSteps); ++i) {
        script += DemoSteps[i].scriptKeys;
        script += "dump screen step" + std::to_string(i) + ".png\n";
    }
    script += "type x\n";
    test_support::TempDir headless;
    ASSERT_EQ(test_support::RunHeadless(Demo, headless.path(), script).exitCode, 0);

    ASSERT_TRUE(StartInWindow(Demo));
    for (size_t i = 0; i < std::size(DemoSteps); ++i) {
        if (*DemoSteps[i].windowKeys != '\0') {
            ASSERT_TRUE(window_test::TypeKeys(window, DemoSteps[i].windowKeys));
        }
        PngImage dump;
        ASSERT_TRUE(test_support::ReadPng(
            (headless.path() / ("step" + std::to_string(i) + ".png")).string(), dump));
        const auto result = WaitToShow(dump);
        EXPECT_TRUE(Shows(result, dump))
            << "step " << i << ": " << result.differing << " pixels differ in "
            << result.differingCells << " cells, " << result.litBorder << " border pixels lit";
    }
    ASSERT_TRUE(window_test::CloseWindow(window));
    EXPECT_EQ(Finish(10), 0) << test_support::ReadFile(dir.path() / "window.log");
}

TEST_F(WindowProgramTest, WaitingForAKeyTakesUnderFivePercentOfACore) {
    ASSERT_TRUE(StartInWindow(Demo));
    window_test::Sleep(1.0);
    const double before = window_test::CpuSeconds(pid);
    window_test::Sleep(3.0);
    const double used = window_test::CpuSeconds(pid) - before;
    RecordProperty("idle CPU percent", std::to_string(used / 3.0 * 100));
    EXPECT_LT(used / 3.0, 0.05);
    ASSERT_TRUE(window_test::CloseWindow(window));
    EXPECT_EQ(Finish(10), 0);
}

TEST_F(WindowProgramTest, CtrlCInTheStartingTerminalEndsTheProgramCleanly) {
    ASSERT_TRUE(StartInWindow(Demo));
    kill(pid, SIGINT);
    EXPECT_EQ(Finish(10), 0) << test_support::ReadFile(dir.path() / "window.log");
}

}  // namespace
