#include "platform/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

int StartWindow() {
#if KAVELO_HAS_WINDOW
    std::string error;
    if (!window::Start(error)) return Fail(error);
    return GoOn;
#else
    return Fail("this build has no window frontend; set KAVELO_FRONTEND=headless");
#endif
}

}  // namespace

int StartMachine(int argc, char** argv) {
    const char* name = argc > 0 ? argv[0] : "kavelo";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(HelpText(name).c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("KAVELO %.*s\n", static_cast<int>(ProgramVersion.size()),
                        ProgramVersion.data());
            return 0;
        }
        return Fail("unknown argument '" + std::string(arg) + "' (try --help)");
    }
    std::string error;
    if (!ReadSettings(error)) return Fail(error);
    InstallCloseSignals();
    SetVideoPacing(TheSettings.speed);
    dos::ResetDos();
    ResetMachine();
    printer::Open();
    return TheSettings.frontend == FrontendKind::Headless ? StartHeadless() : StartWindow();
}

}  // namespace platform
