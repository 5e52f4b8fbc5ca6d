// A program in the window, end to end, as a person meets it: typed keys,
// the window's picture against the headless dump of the same state, the
// processor it takes while it waits, and the ways it is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tests/window/window_harness.h"

namespace {

namespace fs = std::filesystem;
using test_support::PngImage;

// One state of a program: the keys that lead to it from the state before, as
// script lines and as xdotool key names, and the size of its screen dump (the
// mode it is in).
struct Step {
    const char* scriptKeys;
    const char* windowKeys;
    int width;
    int height;
};

// The platform demo: a text screen, then (after a key) mode 13h, then (after
// another) a 16-colour planar screen.
constexpr Step DemoSteps[] = {
    {"", "", 640, 400},
    {"key Enter\n", "Return", 320, 200},
    {"key Up\n", "Up", 640, 480},
};

// The program itself, in a copy of the sample pictures: the sign-on box, the
// base screen with the menu bar, then Show picks the first picture, AURORA
// (300x150), shown in mode 13h.
constexpr Step KaveloSteps[] = {
    {"", "", 640, 400},
    {"key Enter\n", "Return", 640, 400},
    {"key s\nkey Enter\n", "s Return", 320, 200},
};

struct Program {
    const char* name;
    const char* path;
    std::span<const Step> steps;
    size_t waitingStep;  // a state in which it waits for a key
    bool withSamples;    // run in a copy of the sample pictures
};

const Program Programs[] = {
    {"Demo", KAVELO_TOOLS_DIR "/demo", DemoSteps, 0, false},
    {"Kavelo", KAVELO_BINARY, KaveloSteps, 1, true},
};

// Names the program in the messages of a failed test.
void PrintTo(const Program& program, std::ostream* out) {
    *out << program.name;
}

std::string DumpName(size_t step) {
    return "step" + std::to_string(step) + ".png";
}

bool CopySamples(const fs::path& directory) {
    std::error_code error;
    fs::copy(KAVELO_SAMPLES_DIR, directory, error);
    return !error && fs::exists(directory / "AURORA.GIF");
}

class WindowProgramTest : public testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        if (!window_test::HaveDisplay() || !window_test::HaveDisplayTools()) {
            GTEST_SKIP() << "needs an X display with xdotool and import (run under xvfb-run)";
        }
        if (GetParam().withSamples) {
            ASSERT_TRUE(CopySamples(dir.path()) && CopySamples(headless.path()))
                << "no sample pictures in " << KAVELO_SAMPLES_DIR << " (build target samples)";
        }
    }

    void TearDown() override {
        if (pid > 0) window_test::WaitForExit(pid, 0);
    }

    // Runs the program headless through every step, dumping the screen of each.
    void DumpSteps() {
        std::string script;
        for (size_t i = 0; i < Steps().size(); ++i) {
            script += Steps()[i].scriptKeys;
            script += "dump screen " + DumpName(i) + "\n";
        }
        ASSERT_EQ(test_support::RunHeadless(GetParam().path, headless.path(), script).exitCode, 0);
    }

    // Starts the program in its window; false when no window appeared.
    bool StartInWindow() {
        pid = window_test::StartProgram(GetParam().path, dir.path(), {"KAVELO_FRONTEND=window"},
                                        dir.path() / "window.log");
        window = pid > 0 ? window_test::FindWindow(pid, 10) : "";
        return !window.empty();
    }

    // Types the keys of a step into the window and expects it to show the
    // headless dump of that step.
    void ExpectStepShown(size_t i) {
        const Step& step = Steps()[i];
        if (*step.windowKeys != '\0') {
            ASSERT_TRUE(window_test::TypeKeys(window, step.windowKeys));
        }
        PngImage dump;
        ASSERT_TRUE(test_support::ReadPng((headless.path() / DumpName(i)).string(), dump));
        ASSERT_EQ(dump.width, step.width) << "step " << i << " is in another mode";
        ASSERT_EQ(dump.height, step.height) << "step " << i << " is in another mode";
        const auto result = WaitToShow(dump);
        EXPECT_TRUE(window_test::Shows(result, dump))
            << "step " << i << ": " << result.differing << " pixels differ in "
            << result.differingCells << " cells, " << result.litBorder << " border pixels lit";
    }

    // Waits for the window to show the dump; the last comparison when it
    // never does.
    window_test::Comparison WaitToShow(const PngImage& dump) {
        window_test::Comparison result;
        for (int attempt = 0; attempt < 40; ++attempt) {
            PngImage shot;
            if (window_test::Screenshot(window, dir.path() / "shot.png", shot)) {
                result = window_test::Compare(shot, dump);
                if (window_test::Shows(result, dump)) return result;
            }
            window_test::Sleep(0.1);
        }
        return result;
    }

    static std::span<const Step> Steps() { return GetParam().steps; }

    int Finish(double seconds) {
        const int code = window_test::WaitForExit(pid, seconds);
        pid = -1;
        return code;
    }

    test_support::TempDir dir;
    test_support::TempDir headless;
    pid_t pid = -1;
    std::string window;
};

TEST(WindowProgramStartTest, WithoutADisplayTheProgramAsksForOne) {
    test_support::TempDir dir;
    const auto result = test_support::RunProgram(KAVELO_TOOLS_DIR "/demo", {}, dir.path(),
                                                 {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.output.find("needs a display"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("KAVELO_FRONTEND=headless"), std::string::npos) << result.output;
}

TEST_P(WindowProgramTest, TheWindowShowsWhatTheHeadlessDumpShows) {
    ASSERT_NO_FATAL_FAILURE(DumpSteps());
    ASSERT_TRUE(StartInWindow()) << test_support::ReadFile(dir.path() / "window.log");
    for (size_t i = 0; i < Steps().size(); ++i) ASSERT_NO_FATAL_FAILURE(ExpectStepShown(i));
    ASSERT_TRUE(window_test::CloseWindow(window));
    EXPECT_EQ(Finish(10), 0) << test_support::ReadFile(dir.path() / "window.log");
}

TEST_P(WindowProgramTest, WaitingForAKeyTakesUnderFivePercentOfACore) {
    ASSERT_NO_FATAL_FAILURE(DumpSteps());
    ASSERT_TRUE(StartInWindow()) << test_support::ReadFile(dir.path() / "window.log");
    for (size_t i = 0; i <= GetParam().waitingStep; ++i)
        ASSERT_NO_FATAL_FAILURE(ExpectStepShown(i));
    window_test::Sleep(1.0);
    // The program's own processor time (all its threads, not the X server's
    // or the test's) over the time that really passed.
    const auto start = std::chrono::steady_clock::now();
    const double before = window_test::CpuSeconds(pid);
    window_test::Sleep(3.0);
    const double used = window_test::CpuSeconds(pid) - before;
    const std::chrono::duration<double> passed = std::chrono::steady_clock::now() - start;
    RecordProperty("idle CPU percent", std::to_string(used / passed.count() * 100));
    EXPECT_LT(used / passed.count(), 0.05);
    ASSERT_TRUE(window_test::CloseWindow(window));
    EXPECT_EQ(Finish(10), 0);
}

TEST_P(WindowProgramTest, CtrlCInTheStartingTerminalEndsTheProgramCleanly) {
    ASSERT_TRUE(StartInWindow()) << test_support::ReadFile(dir.path() / "window.log");
    kill(pid, SIGINT);
    EXPECT_EQ(Finish(10), 0) << test_support::ReadFile(dir.path() / "window.log");
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowProgramTest, testing::ValuesIn(Programs),
                         [](const testing::TestParamInfo<Program>& info) {
                             return std::string(info.param.name);
                         });

// A fatal end in the window: the message stays on the screen until the user
// dismisses it, by a key or by closing the window, and the program then ends
// with exit code 1 and the message on standard error too.
TEST(WindowFatalEndTest, TheMessageStaysUntilDismissed) {
    if (!window_test::HaveDisplay() || !window_test::HaveDisplayTools()) {
        GTEST_SKIP() << "needs an X display with xdotool and import (run under xvfb-run)";
    }
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "a key" : "the window's close");
        test_support::TempDir dir;
        ASSERT_TRUE(CopySamples(dir.path()));
        // Memory for the screens but not for the picture pages: the program
        // ends on its "Not Enough Memory" box.
        const auto log = dir.path() / "window.log";
        const pid_t pid = window_test::StartProgram(
            KAVELO_BINARY, dir.path(), {"KAVELO_FRONTEND=window", "KAVELO_MEMORY=100000"}, log);
        const std::string window = pid > 0 ? window_test::FindWindow(pid, 10) : "";
        ASSERT_FALSE(window.empty()) << test_support::ReadFile(log);
        window_test::Sleep(1.5);
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "the window closed at once";
        if (byKey) {
            ASSERT_TRUE(window_test::TypeKeys(window, "Escape"));
        } else {
            ASSERT_TRUE(window_test::CloseWindow(window));
        }
        EXPECT_EQ(window_test::WaitForExit(pid, 10), 1) << test_support::ReadFile(log);
        EXPECT_NE(test_support::ReadFile(log).find("kavelo: not enough memory for KAVELO"),
                  std::string::npos);
    }
}

}  // namespace
