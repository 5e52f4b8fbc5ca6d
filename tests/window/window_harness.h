// What the window tests need of the X display they run on (a virtual one,
// under xvfb-run): a window manager, finding the KAVELO window, typing into
// it, taking its picture, asking about the pointer, closing it as a window
// manager would, and running the program in the background.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "machine/display.h"
#include "tests/support/png_file.h"

namespace window_test {

bool HaveDisplay();
// xdotool and ImageMagick's import, which the tests drive the display with.
bool HaveDisplayTools();

// Runs a shell command; false when it fails.
bool Run(const std::string& command);

// Starts a window manager (openbox) on the display and waits until it
// manages windows. Its process id; 0 when one was running already, -1 when
// none is installed or it did not start.
pid_t StartWindowManager();
void StopWindowManager(pid_t pid);

// The id of the window whose title starts with KAVELO (of process `pid`, when
// not 0), waiting up to `seconds` for it to appear; empty when it does not.
std::string FindWindow(pid_t pid, double seconds);
std::string WindowTitle(const std::string& window);

// Whether the pointer shows nothing where it is (the window hides it); asks
// the server for the pointer's image (XFixes).
bool PointerHidden();

// Opens a small window of another client and gives it the keyboard focus,
// as turning to another application does; it stays until CloseOtherWindow.
bool FocusAnotherWindow();
void CloseOtherWindow();

// Waits up to `seconds` for `condition`; its last answer.
bool WaitFor(double seconds, bool (*condition)());

// Gives the window the keyboard focus and types the keys (xdotool key names).
// `poll`, when given, is called while xdotool types: a window of this process
// must take its events meanwhile, since keys that xdotool maps for the moment
// (characters that the keyboard has no key for) are gone after it ends.
bool TypeKeys(const std::string& window, const std::string& keys, void (*poll)() = nullptr);

// Types text into the window (xdotool type), a character at a time.
bool TypeText(const std::string& window, const std::string& text);

// The window's content as the X server shows it.
bool Screenshot(const std::string& window, const std::filesystem::path& file,
                test_support::PngImage& shot);

// Asks the window to close, as a window manager does when its close button is
// pressed (WM_DELETE_WINDOW).
bool CloseWindow(const std::string& window);

test_support::PngImage FromDisplay(const platform::RgbImage& image);

// A text screen dump (640x400) as the window's native image: cells nine
// pixels wide, the ninth column the cell's background, or the eighth column
// again for the line-drawing characters. `characters` are the screen's 2000
// characters in code page 437.
test_support::PngImage WidenText(const test_support::PngImage& dump,
                                 const std::vector<uint8_t>& characters);
// The characters of a text dump (25 lines of UTF-8) in code page 437.
std::vector<uint8_t> TextDumpCharacters(const std::string& dump);

// An image scaled down to width x height by area averaging: each pixel the
// mean of the source area it covers, each source pixel weighed by how much of
// it is covered.
test_support::PngImage AreaAverage(const test_support::PngImage& image, int width, int height);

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
// Whether a comparison shows the same picture; in text mode one cell may
// differ, where the window shows the blinking cursor that a dump leaves out.
bool Shows(const Comparison& result, const test_support::PngImage& dump);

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
