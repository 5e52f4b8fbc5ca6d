#include "platform/startup.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/machine.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "platform/version.h"
#if KAVELO_HAS_TERMINAL
#include "platform/terminal.h"
#endif
#if KAVELO_HAS_WINDOW
#include "platform/window.h"
#endif

namespace platform {
namespace {

constexpr int GoOn = -1;
constexpr int BadStart = 2;

int Fail(const std::string& message) {
    std::fprintf(stderr, "kavelo: %s\n", message.c_str());
    return BadStart;
}

std::string WorkingDirectory() {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (buffer.size() > (1u << 20)) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The script, read whole with its limits: a line longer than MaxScriptLine
// (such as the endless one of /dev/zero) or more than MaxScriptBytes is refused
// before memory runs away.
bool ReadScript(const std::string& path, std::string& text, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "KAVELO_SCRIPT: cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::array<char, 65536> chunk;
    std::size_t lineStart = 0;
    int line = 1;
    for (;;) {
        const ssize_t got = ::read(fd, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = "KAVELO_SCRIPT: cannot read " + path + ": " + std::strerror(errno);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            text.push_back(chunk[std::size_t(i)]);
            if (chunk[std::size_t(i)] == '\n') {
                lineStart = text.size();
                ++line;
            } else if (text.size() - lineStart > MaxScriptLine) {
                error = "script line " + std::to_string(line) + ": longer than " +
                        std::to_string(MaxScriptLine) + " characters";
                break;
            }
        }
        if (!error.empty()) break;
        if (text.size() > MaxScriptBytes) {
            error = "KAVELO_SCRIPT: " + path + " is longer than " + std::to_string(MaxScriptBytes) +
                    " bytes";
            break;
        }
    }
    ::close(fd);
    return error.empty();
}

int StartHeadless() {
    std::string text;
    std::string error;
    if (!TheSettings.script.empty() && !ReadScript(TheSettings.script, text, error)) {
        return Fail(error);
    }
    std::vector<headless::Event> events;
    if (!headless::ParseScript(text, events, error)) return Fail(error);
    headless::Start(std::move(events), WorkingDirectory());
    return GoOn;
}

bool OpenWindow(std::string& error) {
#if KAVELO_HAS_WINDOW
    return window::Start(error);
#else
    error = "this build has no window frontend; set KAVELO_FRONTEND=headless";
    return false;
#endif
}

bool OpenTerminal(std::string& error) {
#if KAVELO_HAS_TERMINAL
    return terminal::Start(error);
#else
    error = "this build has no terminal frontend; set KAVELO_FRONTEND=headless";
    return false;
#endif
}

// The window where a display can be reached; else the terminal the program was
// started in, if any; else the window's reason.
int StartFrontend() {
    std::string error;
    switch (TheSettings.frontend) {
        case FrontendKind::Headless:
            return StartHeadless();
        case FrontendKind::Window:
            return OpenWindow(error) ? GoOn : Fail(error);
        case FrontendKind::Terminal:
            return OpenTerminal(error) ? GoOn : Fail(error);
        default:
            break;
    }
    if (OpenWindow(error)) return GoOn;
#if KAVELO_HAS_TERMINAL
    if (terminal::HaveTerminal()) return OpenTerminal(error) ? GoOn : Fail(error);
#endif
    return Fail(error);
}

// Before any other work, so that no moment of the start is left open: the
// close signals are caught (one that comes now closes the program as soon as
// it can, with exit code 0), and processes of the same user, print drivers
// among them, may neither attach to this one nor open its memory or its
// descriptors through /proc (/proc/PID/mem, /proc/PID/fd/*). Root still can.
void GuardProcess() {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    InstallCloseSignals();
}

// --help and --version stand alone: anything beside them is refused, as any
// other bad argument is. GoOn when neither is given.
int HelpOrVersion(const char* name, std::span<char* const> arguments) {
    for (const char* argument : arguments) {
        const std::string_view arg = argument;
        if (arg == "--") break;
        if (arg != "--help" && arg != "-h" && arg != "--version") continue;
        for (const char* other : arguments) {
            if (other != argument) {
                return Fail(std::string(arg) + " takes no other argument, not '" + other + "'");
            }
        }
        if (arg == "--version") {
            std::printf("KAVELO %.*s\n", static_cast<int>(ProgramVersion.size()),
                        ProgramVersion.data());
        } else {
            std::fputs(HelpText(name).c_str(), stdout);
        }
        return 0;
    }
    return GoOn;
}

}  // namespace

int StartMachine(int argc, char** argv) {
    GuardProcess();
    const char* name = argc > 0 ? argv[0] : "kavelo";
    const std::span<char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 1 ? argc - 1 : 0);
    if (const int exitCode = HelpOrVersion(name, arguments); exitCode != GoOn) return exitCode;
    std::string error;
    if (!ReadSettings(error) || !ReadArguments(arguments, error)) return Fail(error);
    // Asked to close before anything was shown: there is nothing to save yet.
    if (CloseSignalled()) return 0;
    SetVideoPacing(TheSettings.speed);
    dos::ResetDos();
    ResetMachine();
    // The catalogue is printed without a screen, a printer or input.
    if (TheSettings.run != RunKind::Program) return GoOn;
    printer::Open();
    return StartFrontend();
}

}  // namespace platform
