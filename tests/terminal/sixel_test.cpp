// One run in xterm emulating a VT340 on a virtual X display (the test runs
// under xvfb-run): the terminal's answer to the device attributes query says
// sixels, and a picture is drawn as sixels that look like the headless screen
// dump. Without a display, xterm, xdotool or ImageMagick's import it is skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using test_support::PngImage;
using test_support::TempDir;

// std::system runs the command through the shell, so a missing tool or any nonzero status gives
// false.
bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The box starts inverted, so the first pixel found sets all four sides. A shot with no such pixel
// keeps right below left.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};

// xterm's background is white: the picture is what is not.
Box NonWhite(const PngImage& shot) {
    Box box;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const auto p = shot.At(x, y);
            // A pixel with all three channels above 240 counts as background, which tolerates a
            // slight tint near white.
            if (p.r > 240 && p.g > 240 && p.b > 240) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// Average of one channel over a part (fractions x0..x1, y0..y1) of an area.
double Average(const PngImage& image, int left, int top, int width, int height, double x0,
               double y0, double x1, double y1, int channel) {
    double sum = 0;
    int count = 0;
    // The fractions pick a sub-rectangle: with height 300, y0=1/3 and y1=2/3, the rows run from
    // top+100 to top+199.
    for (int y = top + int(y0 * height); y < top + int(y1 * height); ++y) {
        for (int x = left + int(x0 * width); x < left + int(x1 * width); ++x) {
            const auto p = image.At(x, y);
            sum += channel == 0 ? p.r : channel == 1 ? p.g : p.b;
            ++count;
        }
    }
    return sum / count;
}

TEST(SixelTest, XtermAsAVt340ShowsAPictureAsSixels) {
    // Skipping instead of failing lets the suite pass where there is no X display or where any of
    // the tools is missing.
    if (std::getenv("DISPLAY") == nullptr ||
        !Shell("command -v xterm >/dev/null && command -v xdotool >/dev/null && "
               "command -v import >/dev/null")) {
        GTEST_SKIP() << "needs an X display (xvfb-run), xterm, xdotool and import";
    }
    TempDir dir;
    std::error_code error;
    // Copying into a fresh directory keeps the runs from writing into the samples.
    fs::copy(KAVELO_SAMPLES_DIR, dir.path(), error);
    ASSERT_FALSE(error);
    // The headless run presses the same keys later sent to xterm (Enter, s, Enter) and dumps the
    // screen as the reference image.
    const auto run = test_support::RunHeadless(KAVELO_BINARY, dir.path(),
                                               "key Enter\nkey s\nkey Enter\ndump screen p.png\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    PngImage dump;
    ASSERT_TRUE(test_support::ReadPng((dir.path() / "p.png").string(), dump));

    const auto script = dir.path() / "run.sh";
    // A script wraps the program so xterm's -e gets one command that sets the terminal frontend
    // and KAVELO_SPEED=0.
    test_support::WriteFile(script, "#!/bin/sh\nKAVELO_FRONTEND=terminal KAVELO_SPEED=0 exec '" +
                                        std::string(KAVELO_BINARY) + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    // The process id makes the class name distinct, so xdotool finds only this xterm.
    const std::string name = "kavelosixel" + std::to_string(::getpid());
    // -ti vt340 sets the terminal id given in answer to the device attributes query.
    // numColorRegisters allows 256 sixel colours, and 80x25 matches the text screen.
    const pid_t xterm = test_support::SpawnProgram(
        "/usr/bin/xterm",
        {"-ti", "vt340", "-xrm", "XTerm*numColorRegisters: 256", "-geometry", "80x25", "-name",
         name, "-e", script.string()},
        dir.path(), {"XDG_STATE_HOME=" + (dir.path() / ".state").string()},
        dir.path() / "xterm.log");
    ASSERT_GT(xterm, 0);
    const auto windowFile = dir.path() / "window";
    // Polls up to 200 times at 0.1 s, about 20 s in all, until xdotool succeeds and has also
    // written a window id.
    const bool found = [&] {
        for (int i = 0; i < 200; ++i) {
            if (Shell("xdotool search --classname " + name + " > " + windowFile.string()) &&
                !test_support::ReadFile(windowFile).empty())
                return true;
            Sleep(0.1);
        }
        return false;
    }();
    std::string window = test_support::ReadFile(windowFile);
    // Only the first id is kept when xdotool lists several windows.
    window = window.substr(0, window.find('\n'));
    bool shot = false;
    if (found) {
        // Generous pauses: each key waits for the screen before it.
        Sleep(2);
        // --sync waits until the window has focus, so the keys reach xterm.
        Shell("xdotool windowfocus --sync " + window);
        for (const char* key : {"Return", "s", "Return"}) {
            Shell(std::string("xdotool key ") + key);
            Sleep(1.5);
        }
        Sleep(2);
        // import's stderr is dropped, so only its exit status tells whether the shot was taken.
        shot = Shell("import -window " + window + " png:" + (dir.path() / "shot.png").string() +
                     " 2>/dev/null");
    }
    ::kill(xterm, SIGTERM);
    ::waitpid(xterm, nullptr, 0);
    // The assertions come only after xterm is killed and reaped, so a failure leaves no process
    // behind. The log shows why no window appeared.
    ASSERT_TRUE(found) << test_support::ReadFile(dir.path() / "xterm.log");
    ASSERT_TRUE(shot);
    PngImage screenshot;
    ASSERT_TRUE(test_support::ReadPng((dir.path() / "shot.png").string(), screenshot));
    const Box box = NonWhite(screenshot);
    // The picture must span more than half the shot, so a cursor or a few stray pixels are not
    // taken for it.
    ASSERT_GT(box.right - box.left, screenshot.width / 2);
    const int width = box.right - box.left + 1;
    const int height = box.bottom - box.top + 1;
    // A 4:3 area, such as 640 by 480, gives 1.333, and the tolerance is 0.1.
    EXPECT_NEAR(double(width) / height, 4.0 / 3, 0.1);
    // Both images are cut into the same 4 by 3 grid of fractions, so blocks correspond despite
    // different pixel sizes. Block 1,2 covers x from 1/4 to 2/4 and y from 2/3 to 1.
    constexpr int Across = 4, Down = 3;
    for (int by = 0; by < Down; ++by) {
        for (int bx = 0; bx < Across; ++bx) {
            const double x0 = double(bx) / Across, x1 = double(bx + 1) / Across;
            const double y0 = double(by) / Down, y1 = double(by + 1) / Down;
            for (int channel = 0; channel < 3; ++channel) {
                // Each channel's block average must be within 40 of the dump's on the 0 to 255
                // scale.
                EXPECT_NEAR(
                    Average(screenshot, box.left, box.top, width, height, x0, y0, x1, y1, channel),
                    Average(dump, 0, 0, dump.width, dump.height, x0, y0, x1, y1, channel), 40)
                    << "block " << bx << "," << by << " channel " << channel;
            }
        }
    }
}

}  // namespace
