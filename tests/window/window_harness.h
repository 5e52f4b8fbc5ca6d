// What the window tests need of the X display they run on (a virtual one,
// under xvfb-run): finding the KAVELO window, typing into it, taking its
// picture, closing it as a window manager would, and running the program in
// the background.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"
#include "tests/support/png_file.h"

namespace window_test {

bool HaveDisplay();
// xdotool and ImageMagick's import, which the tests drive the display with.
bool HaveDisplayTools();

// Runs a shell command; false when it fails.
bool Run(const std::string& command);

// The id of the window titled KAVELO (of process `pid`, when not 0), waiting
// up to `seconds` for it to appear; empty when it does not.
std::string FindWindow(pid_t pid, double seconds);

// Gives the window the keyboard focus and types the keys (xdotool key names).
// `poll`, when given, is called while xdotool types: a window of this process
// must take its events meanwhile, since keys that xdotool maps for the moment
// (characters that the keyboard has no key for) are gone after it ends.
bool TypeKeys(const std::string& window, const std::string& keys, void (*poll)() = nullptr);

// The window's content as the X server shows it.
bool Screenshot(const std::string& window, const std::filesystem::path& file,
                test_support::PngImage& shot);

// Asks the window to close, as a window manager does when its close button is
// pressed (WM_DELETE_WINDOW).
bool CloseWindow(const std::string& window);

test_support::PngImage FromDisplay(const platform::RgbImage& image);

struct Comparison {
    int differing = 0;       // pixels of the picture shown otherwise than in the dump
    int differingCells = 0;  // text cells with such a pixel (text mode only)
    int litBorder = 0;       // window pixels outside the picture that are not black
};

// The screenshot's pixel at the centre of where native pixel (x, y) of a
// picture of the given native size is drawn.
test_support::PngImage::Pixel ShownPixel(const test_support::PngImage& shot, int nativeWidth,
                                         int nativeHeight, int x, int y);

// Compares a screenshot of the window with what the display shows (a dump,
// at its native size): every pixel of the dump must appear, scaled into the
// window's 4:3 picture area, and the rest of the window must be black. Text
// mode is drawn with nine-pixel cells; the eight columns of each cell that
// the dump has are compared.
Comparison Compare(const test_support::PngImage& shot, const test_support::PngImage& dump);

// Starts `program` in the background in `directory`, with the environment of
// the test plus `environment` (NAME=VALUE each), its output to `log`.
pid_t StartProgram(const std::string& program, const std::filesystem::path& directory,
                   const std::vector<std::string>& environment, const std::filesystem::path& log);
// The program's exit code; -1 when it did not end normally or not within
// `seconds` (it is killed then).
int WaitForExit(pid_t pid, double seconds);
// Processor time the process has used so far, user and system.
double CpuSeconds(pid_t pid);

void Sleep(double seconds);

}  // namespace window_test
