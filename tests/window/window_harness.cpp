#include "tests/window/window_harness.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "platform/window.h"
#include "tests/support/run_program.h"

// Xlib last: its macros (None, Status, Bool) would clash with the headers above.
#include <X11/Xlib.h>

extern char** environ;

namespace window_test {
namespace {

using test_support::PngImage;

// The standard output of a shell command, without its last newline.
std::string Capture(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

bool IsBlack(const PngImage& image, int x, int y) {
    return image.At(x, y) == PngImage::Pixel{0, 0, 0};
}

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

}  // namespace

bool HaveDisplay() {
    const char* display = std::getenv("DISPLAY");
    return display != nullptr && *display != '\0';
}

bool HaveDisplayTools() {
    return Run("command -v xdotool >/dev/null && command -v import >/dev/null");
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

std::string FindWindow(pid_t pid, double seconds) {
    const std::string command = "xdotool search --onlyvisible" +
                                (pid > 0 ? " --pid " + std::to_string(pid) : std::string()) +
                                " --name '^KAVELO$' 2>/dev/null | head -n 1";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        std::string id = Capture(command);
        if (!id.empty() || std::chrono::steady_clock::now() > deadline) return id;
        Sleep(0.05);
    }
}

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

bool Screenshot(const std::string& window, const std::filesystem::path& file, PngImage& shot) {
    return Run("import -window " + window + " png:" + file.string() + " 2>/dev/null") &&
           test_support::ReadPng(file.string(), shot);
}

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

PngImage FromDisplay(const platform::RgbImage& image) {
    PngImage png;
    png.width = image.width;
    png.height = image.height;
    png.rgb = image.pixels;
    return png;
}

PngImage::Pixel ShownPixel(const PngImage& shot, int nativeWidth, int nativeHeight, int x, int y) {
    const auto area =
        platform::window::PictureArea(shot.width, shot.height, nativeWidth, nativeHeight);
    return shot.At(area.x + (2 * x + 1) * area.width / (2 * nativeWidth),
                   area.y + (2 * y + 1) * area.height / (2 * nativeHeight));
}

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

pid_t StartProgram(const std::string& program, const std::filesystem::path& directory,
                   const std::vector<std::string>& environment, const std::filesystem::path& log) {
    return test_support::SpawnProgram(program, {}, directory, environment, log);
}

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

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace window_test
