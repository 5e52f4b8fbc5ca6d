/*
 * Picks the frontend the settings name and starts it, returning StartGoesOn when it is running and
 * otherwise FailStart's result for the message gathered. Headless reads the optional script under
 * size limits, parses it into events and starts them in the working directory. When the build
 * lacks the window or the terminal, opening it fails with a message naming the headless setting.
 * With no kind named, the window is tried first, then the terminal if standard input and output
 * are both terminals; otherwise the window's failure message is the one reported.
 */
#include "frontends/start.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontends/headless.h"
#include "machine/settings.h"
#include "machine/startup.h"
#if KAVELO_HAS_TERMINAL
#include "frontends/terminal.h"
#endif
#if KAVELO_HAS_WINDOW
#include "frontends/window.h"
#endif

namespace platform {
namespace {

std::string WorkingDirectory() {
    std::vector<char> buffer(4096);
    // getcwd fails while the buffer is too short, so the size doubles from 4096; once a 2 MiB
    // attempt has failed, "." is used instead.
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
        // An interrupted read is retried; any other failure records the error, and the break below
        // then ends the loop with false returned.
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
        // The inner break leaves only the chunk loop; this one leaves the read loop too.
        if (!error.empty()) break;
        // Checked once per chunk, so text can pass MaxScriptBytes by up to one chunk before it is
        // refused.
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
        return FailStart(error);
    }
    std::vector<headless::Event> events;
    if (!headless::ParseScript(text, events, error)) return FailStart(error);
    headless::Start(std::move(events), WorkingDirectory());
    return StartGoesOn;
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

}  // namespace

int StartFrontend() {
    std::string error;
    switch (TheSettings.frontend) {
        case FrontendKind::Headless:
            return StartHeadless();
        case FrontendKind::Window:
            return OpenWindow(error) ? StartGoesOn : FailStart(error);
        case FrontendKind::Terminal:
            return OpenTerminal(error) ? StartGoesOn : FailStart(error);
        // Any other kind falls through to the automatic choice below.
        default:
            break;
    }
    if (OpenWindow(error)) return StartGoesOn;
#if KAVELO_HAS_TERMINAL
    if (terminal::HaveTerminal()) return OpenTerminal(error) ? StartGoesOn : FailStart(error);
#endif
    return FailStart(error);
}

}  // namespace platform
