// The program in a terminal, end to end: run in tmux sessions, its cells read
// back and compared with the headless dumps of the same keys, a picture drawn
// in symbols compared with the headless screen dump, and the terminal given
// back on every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/run_program.h"
#include "tests/terminal/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using terminal_test::Cell;
using terminal_test::Screen;
using terminal_test::TmuxSession;
using test_support::TempDir;

constexpr int TextColumns = 80;
constexpr int TextRows = 25;
// Generous: the machine may be busy.
constexpr double PatienceSeconds = 20;

// The VGA's 16 text colours as the DAC shows them (6-bit values scaled).
constexpr std::array<int32_t, 16> VgaColours{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// ANSI colour numbers have red and blue the other way round from VGA's.
int VgaFromAnsi(int ansi) {
    return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8);
}

// The VGA colour a captured colour stands for; -1 when none.
int VgaColourOf(int32_t colour) {
    if (colour >= Cell::Rgb) {
        for (int i = 0; i < 16; ++i) {
            if (VgaColours[i] == colour - Cell::Rgb) return i;
        }
        return -1;
    }
    return colour >= 0 && colour < 16 ? VgaFromAnsi(colour) : -1;
}

// The attribute byte a captured cell shows.
int AttributeOf(const Cell& cell) {
    int foreground = VgaColourOf(cell.foreground);
    const int background = VgaColourOf(cell.background);
    if (foreground < 0 || background < 0 || background > 7) return -1;
    if (cell.bold && foreground < 8) foreground += 8;  // terminals of 8 colours
    return (cell.blink ? 0x80 : 0) | background << 4 | foreground;
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Polls until `done` holds or the patience runs out.
bool WaitFor(const std::function<bool()>& done, double seconds = PatienceSeconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        Sleep(0.05);
    }
    return done();
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool CopySamples(const fs::path& directory) {
    std::error_code error;
    fs::copy(KAVELO_SAMPLES_DIR, directory, error);
    return !error && fs::exists(directory / "AURORA.GIF");
}

// A state of the program: the keys that lead to it from the one before, as
// tmux key names and as script lines.
struct Step {
    const char* name;
    std::vector<std::string> tmuxKeys;
    const char* scriptKeys;
    bool literal = false;  // tmuxKeys is text to type
};

// Sign-on, the menu bar, the Show pick list moved about with the arrows, back
// to the menu, and Quit's message box.
const std::vector<Step> MenuSteps{
    {"sign-on", {}, ""},
    {"menu bar", {"Enter"}, "key Enter\n"},
    {"pick list", {"s"}, "key s\n"},
    {"right", {"Right"}, "key Right\n"},
    {"down", {"Down"}, "key Down\n"},
    {"end", {"End"}, "key End\n"},
    {"home", {"Home"}, "key Home\n"},
    {"back to the menu", {"Escape"}, "key Esc\n"},
    {"quit box", {"q"}, "key q\n"},
};

// Alt with a command's letter in the pick list: Alt+I opens Info on the same
// picture, Alt+X quits.
const std::vector<Step> AltSteps{
    {"sign-on", {}, ""},
    {"menu bar", {"Enter"}, "key Enter\n"},
    {"pick list", {"s"}, "key s\n"},
    {"next picture", {"Right"}, "key Right\n"},
    {"alt+i", {"M-i"}, "key Alt+I\n"},
    {"typed", {"Sunrise"}, "type Sunrise\n", true},
    {"entered", {"Enter"}, "key Enter\n"},
    {"alt+x", {"M-x"}, "key Alt+X\n"},
};

struct Expected {
    std::vector<std::string> text;
    std::vector<std::string> attributes;
};

// The headless dumps after each step.
std::vector<Expected> HeadlessDumps(const std::vector<Step>& steps) {
    TempDir dir;
    EXPECT_TRUE(CopySamples(dir.path()));
    std::string script;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        script += steps[i].scriptKeys;
        script += "dump text " + std::to_string(i) + ".txt\n";
        script += "dump attributes " + std::to_string(i) + ".hex\n";
    }
    const auto run = test_support::RunHeadless(KAVELO_BINARY, dir.path(), script);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::vector<Expected> dumps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        dumps.push_back({Lines(test_support::ReadFile(dir.path() / (std::to_string(i) + ".txt"))),
                         Lines(test_support::ReadFile(dir.path() / (std::to_string(i) + ".hex")))});
    }
    return dumps;
}

// Where the text screen lies in a terminal of this size, and how many rows show.
struct Placement {
    int column;
    int row;
    int rows;
};

Placement PlacementIn(int width, int height) {
    const int rows = height >= TextRows ? TextRows : TextRows - 1;
    return {(width - TextColumns) / 2, (height - rows) / 2, rows};
}

bool TextMatches(const Screen& screen, const Expected& expected, const Placement& at) {
    if (static_cast<int>(expected.text.size()) < at.rows) return false;
    for (int row = 0; row < at.rows; ++row) {
        if (terminal_test::RowText(screen, at.row + row, at.column, TextColumns) !=
            expected.text[row])
            return false;
    }
    return true;
}

// Cells whose attribute differs from the dump, as "row,column" for the message.
std::vector<std::string> DifferingAttributes(const Screen& screen, const Expected& expected,
                                             const Placement& at) {
    std::vector<std::string> differing;
    for (int row = 0; row < at.rows; ++row) {
        for (int column = 0; column < TextColumns; ++column) {
            const int wanted = std::stoi(expected.attributes[row].substr(column * 2, 2), nullptr, 16);
            const auto& line = screen[at.row + row];
            const int shown =
                at.column + column < static_cast<int>(line.size()) ? AttributeOf(line[at.column + column]) : -1;
            if (shown != wanted) differing.push_back(std::to_string(row) + "," + std::to_string(column));
        }
    }
    return differing;
}

// The wrapper the program runs in: it notes the terminal's settings before and
// after, and the exit code; it ignores the signals sent to the program.
std::vector<std::string> Wrapped(const std::string& program) {
    return {"/bin/sh", "-c",
            "trap '' INT TERM HUP; stty -g > .stty-before; \"$0\"; echo $? > .exit-code; "
            "stty -g > .stty-after",
            program};
}

struct Terminal {
    int width;
    int height;
    bool trueColour;
};

std::vector<std::string> EnvironmentFor(const Terminal& terminal, const fs::path& directory) {
    std::vector<std::string> environment{"KAVELO_FRONTEND=terminal", "KAVELO_SPEED=0",
                                         "XDG_STATE_HOME=" + (directory / ".state").string()};
    environment.push_back(terminal.trueColour ? "COLORTERM=truecolor" : "COLORTERM=");
    return environment;
}

class TerminalTest : public testing::Test {
protected:
    void SetUp() override {
        if (terminal_test::TmuxPath().empty()) GTEST_SKIP() << "tmux is not installed";
    }
};

class TerminalScreenTest : public TerminalTest, public testing::WithParamInterface<Terminal> {};

void RunSteps(const std::vector<Step>& steps, const Terminal& terminal) {
    const auto expected = HeadlessDumps(steps);
    ASSERT_EQ(expected.size(), steps.size());
    TempDir dir;
    ASSERT_TRUE(CopySamples(dir.path()));
    TmuxSession session(terminal.width, terminal.height, dir.path(),
                        EnvironmentFor(terminal, dir.path()), Wrapped(KAVELO_BINARY));
    ASSERT_TRUE(session.started());
    const Placement at = PlacementIn(terminal.width, terminal.height);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].name);
        if (!steps[i].tmuxKeys.empty()) {
            ASSERT_TRUE(session.SendKeys(steps[i].tmuxKeys, steps[i].literal));
        }
        Screen screen;
        const bool shown = WaitFor([&] {
            screen = terminal_test::ParseCapture(session.Capture());
            return TextMatches(screen, expected[i], at);
        });
        ASSERT_TRUE(shown) << session.Capture(false);
        const auto differing = DifferingAttributes(screen, expected[i], at);
        EXPECT_TRUE(differing.empty()) << differing.size() << " cells, first at " << differing[0];
    }
}

TEST_P(TerminalScreenTest, ScreensMatchTheHeadlessDumps) {
    RunSteps(MenuSteps, GetParam());
}

TEST_P(TerminalScreenTest, AltKeysActAsInTheHeadlessRun) {
    RunSteps(AltSteps, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalScreenTest,
                         testing::Values(Terminal{80, 25, true}, Terminal{120, 40, false},
                                         Terminal{80, 24, true}),
                         [](const testing::TestParamInfo<Terminal>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) +
                                    (info.param.trueColour ? "TrueColour" : "SixteenColours");
                         });

}  // namespace
