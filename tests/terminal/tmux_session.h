// The terminal tests run the program in detached tmux sessions, read the
// screen back with `capture-pane -e` and send keys with `send-keys`.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace terminal_test {

// tmux's path; empty when it is not installed.
std::string TmuxPath();

// One cell of a captured screen: its character and what the escape sequences
// before it set. A colour is 24-bit (0xRRGGBB), an ANSI colour number (0..15),
// or Default.
struct Cell {
    static constexpr int32_t Default = -1;
    static constexpr int32_t Rgb = 1 << 24;  // added to 0xRRGGBB
    char32_t character = U' ';
    int32_t foreground = Default;
    int32_t background = Default;
    bool blink = false;
    bool bold = false;
};

using Screen = std::vector<std::vector<Cell>>;

// Parses `capture-pane -p -e -N` output.
Screen ParseCapture(const std::string& capture);
// A row of cells as UTF-8, from `column`, `count` cells.
std::string RowText(const Screen& screen, int row, int column, int count);

class TmuxSession {
public:
    // Starts `command` (program and arguments, run directly) in a detached
    // session of the given size, in `directory`, with `environment` added.
    // The pane stays after the program ends, so its modes can be read.
    TmuxSession(int width, int height, const std::filesystem::path& directory,
                const std::vector<std::string>& environment,
                const std::vector<std::string>& command);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool started() const { return started_; }
    std::string Capture(bool escapes = true);
    bool SendKeys(const std::vector<std::string>& keys, bool literal = false);
    // A tmux format (#{...}) of the pane.
    std::string Display(const std::string& format);
    bool Resize(int width, int height);
    // Ends the session as a closed terminal does: the pane's processes get SIGHUP.
    void KillSession();

private:
    std::string Tmux(const std::vector<std::string>& arguments, bool* ok = nullptr);

    std::filesystem::path directory_;
    std::string socket_;
    bool started_ = false;
};

// The process the pane's shell started (its first child); -1 when none.
pid_t ChildOf(pid_t parent);

}  // namespace terminal_test
