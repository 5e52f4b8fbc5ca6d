/*
 * Helpers for the window tests: they start and stop programs and a window manager through shell
 * commands and X calls, find a program's window with xdotool, type into it, screenshot it with
 * import and close it the way a window manager would. Compare and Shows judge a screenshot against
 * a headless dump. Each dump pixel is read at the centre of its scaled cell inside PictureArea, a
 * 640x400 text dump is mapped onto 9-pixel cells, and everything outside the area must be black.
 * FocusAnotherWindow keeps a second X connection in OtherClient until CloseOtherWindow ends it.
 */
#include "tests/window/window_harness.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "frontends/window.h"
#include "machine/codepage437.h"
#include "machine/display.h"
#include "tests/support/run_program.h"

// Xlib last: its macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

// The process environment, handed to posix_spawnp in TypeKeys so the shell sees the same DISPLAY.
extern char** environ;

namespace window_test {
namespace {

using test_support::PngImage;

// The standard output of a shell command, without its last newline.
std::string Capture(const std::string& command) {
    // Empty when popen fails; fgets reads in 256-byte pieces that are joined, so long lines come
    // back whole, and every trailing newline is stripped.
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// Only exact 0,0,0 counts as black.
bool IsBlack(const PngImage& image, int x, int y) {
    return image.At(x, y) == PngImage::Pixel{0, 0, 0};
}

// Counts non-black pixels outside the area. Example: a 1000x600 shot with area {100, 0, 800, 600}
// checks only columns 0-99 and 900-999.
int LitBorder(const PngImage& shot, const platform::window::Area& area) {
    int lit = 0;
    for (int y = 0; y < shot.height; ++y) {
        const bool inside = y >= area.y && y < area.y + area.height;
        for (int x = 0; x < shot.width; ++x) {
            if (inside && x >= area.x && x < area.x + area.width) continue;
            lit += IsBlack(shot, x, y) ? 0 : 1;
        }
    }
    return lit;
}

// Whether a window manager says it runs (the EWMH check window on the root).
bool WindowManagerRunning() {
    // False without a display; otherwise true only when the root holds exactly one window-typed
    // item under the check atom. data is freed whenever Xlib returned some.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &items, &left, &data) == Success &&
        items == 1;
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return found;
}

}  // namespace

// An unset or empty DISPLAY both count as none.
bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

// Both tools must be on PATH; command -v fails for a missing one.
bool HaveDisplayTools() {
    return Run("command -v xdotool >/dev/null && command -v import >/dev/null");
}

// True only for exit status 0; a shell that cannot start or a command ended by a signal also gives
// false.
bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Returns 0 when a manager already runs (nothing to stop later), -1 when none could be started,
// else the openbox pid for StopWindowManager. A spawned openbox that does not announce itself
// within 10 seconds is stopped again.
pid_t StartWindowManager() {
    if (WindowManagerRunning()) return 0;
    const std::string openbox = Capture("command -v openbox");
    if (openbox.empty()) return -1;
    const pid_t pid =
        test_support::SpawnProgram(openbox, {}, std::filesystem::current_path(), {}, "/dev/null");
    if (pid <= 0) return -1;
    if (WaitFor(10, WindowManagerRunning)) return pid;
    StopWindowManager(pid);
    return -1;
}

// Ignores 0 and -1, so StartWindowManager's result can be passed straight in; WaitForExit kills
// after 5 seconds.
void StopWindowManager(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    WaitForExit(pid, 5);
}

// The title must be exactly KAVELO or begin with "KAVELO "; a pid of 0 or less searches every
// process. The search runs at least once even with zero seconds, then every 50 ms, and an empty id
// means the deadline passed.
std::string FindWindow(pid_t pid, double seconds) {
    const std::string command = "xdotool search --onlyvisible" +
                                (pid > 0 ? " --pid " + std::to_string(pid) : std::string()) +
                                " --name '^KAVELO( |$)' 2>/dev/null | head -n 1";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::string id = Capture(command);
        if (!id.empty() || std::chrono::steady_clock::now() > deadline) return id;
        Sleep(0.05);
    }
}

// Empty when xdotool fails, since its errors are discarded.
std::string WindowTitle(const std::string& window) {
    return Capture("xdotool getwindowname " + window + " 2>/dev/null");
}

// False without a display, without XFixes or without a cursor image; hidden only when every
// pixel's top (alpha) byte is zero.
bool PointerHidden() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    int events = 0, errors = 0;
    bool hidden = false;
    if (XFixesQueryExtension(display, &events, &errors)) {
        if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
            const auto* pixel = image->pixels;
            const auto* end = pixel + static_cast<size_t>(image->width) * image->height;
            // ARGB in longs: a pointer with no opaque pixel shows nothing.
            hidden = std::none_of(pixel, end, [](unsigned long p) { return (p >> 24) != 0; });
            XFree(image);
        }
    }
    XCloseDisplay(display);
    return hidden;
}

namespace {
// Held open because the window it owns lasts only as long as this connection.
Display* OtherClient = nullptr;
}  // namespace

// Any earlier window is closed first, so at most one exists. The wait for MapNotify comes before
// the focus change, since X refuses focus to a window that is not yet viewable.
bool FocusAnotherWindow() {
    CloseOtherWindow();
    OtherClient = XOpenDisplay(nullptr);
    if (OtherClient == nullptr) return false;
    const Window other =
        XCreateSimpleWindow(OtherClient, DefaultRootWindow(OtherClient), 0, 0, 64, 64, 0, 0, 0);
    XSelectInput(OtherClient, other, StructureNotifyMask);
    XMapRaised(OtherClient, other);
    XEvent event{};
    do XWindowEvent(OtherClient, other, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    // XSync makes the server apply the focus change before this returns.
    XSetInputFocus(OtherClient, other, RevertToParent, CurrentTime);
    XSync(OtherClient, False);
    return true;
}

void CloseOtherWindow() {
    if (OtherClient != nullptr) XCloseDisplay(OtherClient);
    OtherClient = nullptr;
}

// The condition is tested before the deadline, so a condition already true returns true even for
// zero seconds; it polls every 50 ms.
bool WaitFor(double seconds, bool (*condition)()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(0.05);
    }
    return true;
}

// --sync waits until the window has focus; the text is passed in single quotes as one argument, 30
// ms per character.
bool TypeText(const std::string& window, const std::string& text) {
    return Run("xdotool windowfocus --sync " + window + " && xdotool type --delay 30 '" + text +
               "'");
}

// Without poll the command blocks in system. With poll, sh runs it as a child while poll is called
// over and over, so the caller can keep serving its own work until xdotool ends. False when the
// spawn fails or the exit status is not 0.
bool TypeKeys(const std::string& window, const std::string& keys, void (*poll)()) {
    const std::string command =
        "xdotool windowfocus --sync " + window + " && xdotool key --delay 30 " + keys;
    if (poll == nullptr) return Run(command);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) poll();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// import writes the window as PNG, forced by the png: prefix, and the file is then read back;
// false if either step fails.
bool Screenshot(const std::string& window, const std::filesystem::path& file, PngImage& shot) {
    return Run("import -window " + window + " png:" + file.string() + " 2>/dev/null") &&
           test_support::ReadPng(file.string(), shot);
}

// stoul reads the id in base 10 and throws on other text. The result says only that the
// WM_DELETE_WINDOW message was sent, not that the program closed.
bool CloseWindow(const std::string& window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
    XFlush(display);
    XCloseDisplay(display);
    return sent;
}

// Size and pixel bytes are copied unchanged, three bytes per pixel.
PngImage FromDisplay(const platform::RgbImage& image) {
    PngImage png;
    png.width = image.width;
    png.height = image.height;
    png.rgb = image.pixels;
    return png;
}

// One code-page byte per cell, newlines dropped, so index = row * 80 + column. Example: E2 95 94
// has two continuation bytes, so ch = 0x2, then 0x95, then 0x2554. Characters code page 437 lacks
// become 0; a sequence cut off by the end takes only the bytes present.
std::vector<uint8_t> TextDumpCharacters(const std::string& dump) {
    std::vector<uint8_t> characters;
    for (size_t at = 0; at < dump.size();) {
        // UTF-8, as the dump writes it.
        const auto lead = static_cast<uint8_t>(dump[at]);
        const int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
        char32_t ch = more == 0 ? lead : lead & (0x3F >> more);
        for (int i = 1; i <= more && at + i < dump.size(); ++i)
            ch = (ch << 6) | (static_cast<uint8_t>(dump[at + i]) & 0x3F);
        at += more + 1;
        if (ch == '\n') continue;
        uint8_t byte = 0;
        characters.push_back(platform::UnicodeToCodePage437(ch, byte) ? byte : 0);
    }
    return characters;
}

// Builds 720x400 from a 640x400 dump: each 8-pixel cell copies its 8 columns and adds a ninth. For
// 192-223, VGA's line-graphics range, that column repeats column 7; otherwise it takes the colour
// of a background pixel of the same cell, on the row found below.
PngImage WidenText(const PngImage& dump, const std::vector<uint8_t>& characters) {
    PngImage wide;
    wide.width = 720;
    wide.height = 400;
    wide.rgb.resize(720 * 400 * 3);
    for (int cell = 0; cell < 80 * 25 && cell < static_cast<int>(characters.size()); ++cell) {
        const int column = cell % 80, row = cell / 80;
        const uint8_t character = characters[cell];
        const uint8_t* glyph = &platform::Font8x16[character * 16];
        // A pixel where the glyph leaves the background.
        int backX = 7, backY = 0;
        for (int line = 0; line < 16; ++line) {
            if (glyph[line] == 0xFF) continue;
            backY = line;
            backX = 0;
            while ((glyph[line] & (0x80 >> backX)) != 0) ++backX;
            break;
        }
        const bool joins = character >= 192 && character <= 223;
        for (int line = 0; line < 16; ++line) {
            const int y = row * 16 + line;
            for (int x = 0; x < 9; ++x) {
                const int fromX = x < 8 ? x : joins ? 7 : backX;
                const int fromY = x < 8 || joins ? y : row * 16 + backY;
                const auto p = dump.At(column * 8 + fromX, fromY);
                // The ninth column of cell column c lands at c * 9 + 8.
                uint8_t* to = &wide.rgb[(static_cast<size_t>(y) * 720 + column * 9 + x) * 3];
                to[0] = p.r;
                to[1] = p.g;
                to[2] = p.b;
            }
        }
    }
    return wide;
}

// Box resampling: each output pixel averages the source pixels under its footprint, weighted by
// overlapped area. Example: 720 to 640 gives sx = 1.125, so output x = 1 covers [1.125, 2.25) and
// takes source 1 at 0.875 and source 2 at 0.25.
PngImage AreaAverage(const PngImage& image, int width, int height) {
    PngImage out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    const double sx = static_cast<double>(image.width) / width;
    const double sy = static_cast<double>(image.height) / height;
    // How much of source pixel i lies in [from, to).
    const auto overlap = [](int i, double from, double to) {
        return std::max(0.0, std::min(to, i + 1.0) - std::max(from, static_cast<double>(i)));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sum[3] = {0, 0, 0}, total = 0;
            // From the floor of the footprint's start to the ceiling of its end, clipped to the
            // image.
            for (int v = static_cast<int>(y * sy);
                 v < std::min(image.height, static_cast<int>(std::ceil((y + 1) * sy))); ++v) {
                for (int u = static_cast<int>(x * sx);
                     u < std::min(image.width, static_cast<int>(std::ceil((x + 1) * sx))); ++u) {
                    const double w =
                        overlap(v, y * sy, (y + 1) * sy) * overlap(u, x * sx, (x + 1) * sx);
                    const auto p = image.At(u, v);
                    sum[0] += p.r * w;
                    sum[1] += p.g * w;
                    sum[2] += p.b * w;
                    total += w;
                }
            }
            for (int c = 0; c < 3; ++c)
                out.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] =
                    static_cast<uint8_t>(std::lround(sum[c] / total));
        }
    }
    return out;
}

// Reads the centre of the native pixel's scaled cell, away from its edges. Example: area width
// 1280, native 640: x = 0 gives area.x + 1280/1280 = area.x + 1, x = 639 gives area.x + 1279.
PngImage::Pixel ShownPixel(const PngImage& shot, int nativeWidth, int nativeHeight, int x, int y) {
    const auto area =
        platform::window::PictureArea(shot.width, shot.height, nativeWidth, nativeHeight);
    return shot.At(area.x + (2 * x + 1) * area.width / (2 * nativeWidth),
                   area.y + (2 * y + 1) * area.height / (2 * nativeHeight));
}

// A 640x400 dump counts as text: dump column x maps to x / 8 * 9 + x % 8, skipping each cell's
// ninth column, so x = 10 becomes 11. Differing text pixels are gathered by cell (16-pixel rows);
// graphics leave differingCells at 0.
Comparison Compare(const PngImage& shot, const PngImage& dump) {
    const bool text = dump.width == 640 && dump.height == 400;
    const int nativeWidth = text ? 720 : dump.width;
    Comparison result;
    std::set<int> cells;
    for (int y = 0; y < dump.height; ++y) {
        for (int x = 0; x < dump.width; ++x) {
            const int nativeX = text ? x / 8 * 9 + x % 8 : x;
            if (ShownPixel(shot, nativeWidth, dump.height, nativeX, y) == dump.At(x, y)) continue;
            ++result.differing;
            if (text) cells.insert(y / 16 * 80 + x / 8);
        }
    }
    result.differingCells = static_cast<int>(cells.size());
    result.litBorder = LitBorder(
        shot, platform::window::PictureArea(shot.width, shot.height, nativeWidth, dump.height));
    return result;
}

// Text passes with at most one differing cell; graphics need every pixel equal, and the border
// must be black in both.
bool Shows(const Comparison& result, const PngImage& dump) {
    const bool text = dump.width == 640 && dump.height == 400;
    return result.litBorder == 0 && (text ? result.differingCells <= 1 : result.differing == 0);
}

// Starts the program without arguments, its output going to log.
pid_t StartProgram(const std::string& program, const std::filesystem::path& directory,
                   const std::vector<std::string>& environment, const std::filesystem::path& log) {
    return test_support::SpawnProgram(program, {}, directory, environment, log);
}

// The exit code, or -1 for a signal death or a timeout; after a timeout the child is killed and
// reaped. Polls every 20 ms.
int WaitForExit(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        Sleep(0.02);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command name may hold blanks or brackets, so parsing starts after the last ')'; the + 2
// skips ") ". The first field after it is field 3, so fields 14 and 15, utime and stime in clock
// ticks, are summed and divided by ticks per second.
double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name, which may hold blanks, in brackets.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stol(field);  // utime, stime
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Fractional seconds, as every wait here uses.
void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace window_test
