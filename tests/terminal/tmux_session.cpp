/*
 * Runs each test terminal inside its own tmux server and turns pane captures into grids of styled
 * cells. A TmuxSession names a socket from the process id and a counter, writes a config file into
 * the test directory, and starts a detached session "k" that runs the given command. Every later
 * call goes through Tmux, which adds the socket and runs the tmux binary found once on PATH.
 * ParseCapture walks captured text, folding SGR escapes into a running pen that stamps each
 * decoded code point. ChildOf reads a process's first child from /proc.
 */
#include "tests/terminal/tmux_session.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "machine/codepage437.h"
#include "tests/support/run_program.h"

namespace terminal_test {
namespace {

// The next code point of UTF-8 text at `pos`.
char32_t NextCodePoint(const std::string& text, std::size_t& pos) {
    const auto lead = static_cast<uint8_t>(text[pos++]);
    // The lead byte sets how many continuation bytes follow. Stray continuation bytes (0x80–0xBF)
    // get zero and are returned as they are.
    const int more = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    // Example: "é" is C3 A9. The lead gives more=1 and C3 & 0x1F = 3, then (3<<6)|0x29 = 0xE9. A
    // sequence cut short by the end of the text stops early.
    char32_t ch = more == 0 ? lead : lead & (0x3F >> more);
    for (int i = 0; i < more && pos < text.size(); ++i)
        ch = (ch << 6) | (static_cast<uint8_t>(text[pos++]) & 0x3F);
    return ch;
}

// Empty fields count as 0, so "1;;31" gives 1,0,31. An empty parameter string gives {0}, so a bare
// ESC[m resets the pen.
std::vector<int> SgrNumbers(const std::string& parameters) {
    std::vector<int> numbers;
    std::stringstream in(parameters);
    std::string part;
    while (std::getline(in, part, ';'))
        numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
    if (numbers.empty()) numbers.push_back(0);
    return numbers;
}

// Extended colours: 38;2;r;g;b or 38;5;n, starting at numbers[i].
int32_t ExtendedColour(const std::vector<int>& numbers, std::size_t& i) {
    // Example: 38;2;255;0;0 gives rgb 0xFF0000, offset by Cell::Rgb. Advancing i by 4 makes the
    // caller's ++i land past the blue component.
    if (i + 1 < numbers.size() && numbers[i + 1] == 2 && i + 4 < numbers.size()) {
        const int32_t rgb = (numbers[i + 2] << 16) | (numbers[i + 3] << 8) | numbers[i + 4];
        i += 4;
        return Cell::Rgb + rgb;
    }
    // 38;5;n returns the palette index n unchanged and skips two numbers.
    if (i + 1 < numbers.size() && numbers[i + 1] == 5 && i + 2 < numbers.size()) {
        i += 2;
        return numbers[i];
    }
    // If neither form fits, i is left alone, so the numbers that follow are read as ordinary
    // codes.
    return Cell::Default;
}

void ApplySgr(const std::string& parameters, Cell& pen) {
    const auto numbers = SgrNumbers(parameters);
    // Codes apply in order, so "0;1" resets and then sets bold. Codes not listed are ignored.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        const int n = numbers[i];
        if (n == 0) {
            pen = Cell{};
        } else if (n == 1) {
            pen.bold = true;
        } else if (n == 5) {
            pen.blink = true;
        } else if (n == 22) {
            pen.bold = false;
        } else if (n == 25) {
            pen.blink = false;
        } else if (n >= 30 && n <= 37) {
            pen.foreground = n - 30;
        } else if (n >= 90 && n <= 97) {
            // Bright colours 90–97 map to palette entries 8–15; 100–107 do the same for
            // backgrounds.
            pen.foreground = n - 90 + 8;
        } else if (n >= 40 && n <= 47) {
            pen.background = n - 40;
        } else if (n >= 100 && n <= 107) {
            pen.background = n - 100 + 8;
        } else if (n == 39) {
            pen.foreground = Cell::Default;
        } else if (n == 49) {
            pen.background = Cell::Default;
        } else if (n == 38) {
            pen.foreground = ExtendedColour(numbers, i);
        } else if (n == 48) {
            pen.background = ExtendedColour(numbers, i);
        }
    }
}

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // When PATH is unset, only /usr/bin and /bin are searched. An empty result means no executable
    // was found.
    std::stringstream directories(path ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        const std::string candidate = directory + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Bumped per session so that sessions in one process get distinct socket names.
int SessionCount = 0;

}  // namespace

std::string TmuxPath() {
    // The search runs once per process, and an empty result stays cached too.
    static const std::string path = FindInPath("tmux");
    return path;
}

Screen ParseCapture(const std::string& capture) {
    Screen screen;
    std::stringstream lines(capture);
    std::string line;
    // tmux sends only what changes from one cell to the next, across lines too.
    Cell pen;
    while (std::getline(lines, line)) {
        std::vector<Cell> row;
        for (std::size_t pos = 0; pos < line.size();) {
            if (line[pos] == '\x1b' && pos + 1 < line.size() && line[pos + 1] == '[') {
                // An escape ends at the first of these final letters. If none appears, the rest of
                // the line is dropped. Only 'm' changes the pen; other sequences are skipped.
                const auto end = line.find_first_of("ABCDEFGHJKSTfmhlsu", pos + 2);
                if (end == std::string::npos) break;
                if (line[end] == 'm') ApplySgr(line.substr(pos + 2, end - pos - 2), pen);
                pos = end + 1;
                continue;
            }
            Cell cell = pen;
            cell.character = NextCodePoint(line, pos);
            row.push_back(cell);
        }
        screen.push_back(std::move(row));
    }
    return screen;
}

// Always yields exactly count code points as UTF-8, padding with spaces past the end of a row or
// of the screen.
std::string RowText(const Screen& screen, int row, int column, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const bool there = row < static_cast<int>(screen.size()) &&
                           column + i < static_cast<int>(screen[row].size());
        platform::AppendCodePointUtf8(text, there ? screen[row][column + i].character : U' ');
    }
    return text;
}

TmuxSession::TmuxSession(int width, int height, const std::filesystem::path& directory,
                         const std::vector<std::string>& environment,
                         const std::vector<std::string>& command)
    : directory_(directory),
      socket_("kavelo-test-" + std::to_string(::getpid()) + "-" + std::to_string(++SessionCount)) {
    const auto config = directory / ".tmux.conf";
    // remain-on-exit keeps the pane after the command exits, so its last output can still be
    // captured. Turning the status line off gives the command the full height.
    test_support::WriteFile(config,
                            "set -g remain-on-exit on\n"
                            "set -g default-terminal tmux-256color\n"
                            "set -g status off\n");
    std::vector<std::string> arguments{
        "-f", config.string(),       "new-session", "-d",
        "-x", std::to_string(width), "-y",          std::to_string(height),
        "-c", directory.string(),    "-s",          "k"};
    for (const auto& setting : environment) {
        arguments.push_back("-e");
        arguments.push_back(setting);
    }
    arguments.insert(arguments.end(), command.begin(), command.end());
    // started_ records only whether new-session exited with 0.
    Tmux(arguments, &started_);
}

TmuxSession::~TmuxSession() {
    // Stops this session's own server, ending every session on its socket.
    Tmux({"kill-server"});
}

std::string TmuxSession::Tmux(const std::vector<std::string>& arguments, bool* ok) {
    // -L comes before every command so it reaches this object's server and no other.
    std::vector<std::string> all{"-L", socket_};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // tmux's server inherits nothing of the test's KAVELO settings.
    const auto result = test_support::RunProgram(TmuxPath(), all, directory_, {});
    // Only the exit code sets ok; the output is returned either way.
    if (ok != nullptr) *ok = result.exitCode == 0;
    return result.output;
}

std::string TmuxSession::Capture(bool escapes) {
    // -N keeps trailing spaces, and -e adds the SGR escapes that ParseCapture reads.
    std::vector<std::string> arguments{"capture-pane", "-p", "-N", "-t", "k"};
    if (escapes) arguments.push_back("-e");
    return Tmux(arguments);
}

bool TmuxSession::SendKeys(const std::vector<std::string>& keys, bool literal) {
    std::vector<std::string> arguments{"send-keys", "-t", "k"};
    // With -l the keys are sent as literal text rather than as key names.
    if (literal) arguments.push_back("-l");
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    bool ok = false;
    Tmux(arguments, &ok);
    return ok;
}

std::string TmuxSession::Display(const std::string& format) {
    std::string out = Tmux({"display-message", "-p", "-t", "k", format});
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

bool TmuxSession::Resize(int width, int height) {
    bool ok = false;
    Tmux({"resize-window", "-t", "k", "-x", std::to_string(width), "-y", std::to_string(height)},
         &ok);
    return ok;
}

void TmuxSession::KillSession() {
    Tmux({"kill-session", "-t", "k"});
}

// Reads the children list of the process's main thread and returns the first pid. It returns -1
// when the file is missing or empty.
pid_t ChildOf(pid_t parent) {
    std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return children ? child : -1;
}

}  // namespace terminal_test
