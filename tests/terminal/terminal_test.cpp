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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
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

// Alt with a command's letter in the pick list (Alt+I opens Info on the same
// picture, Alt+X quits), and a description typed with characters beyond ASCII.
const std::vector<Step> AltSteps{
    {"sign-on", {}, ""},
    {"menu bar", {"Enter"}, "key Enter\n"},
    {"pick list", {"s"}, "key s\n"},
    {"next picture", {"Right"}, "key Right\n"},
    {"alt+i", {"M-i"}, "key Alt+I\n"},
    {"description box", {"Enter"}, "key Enter\n"},
    {"typed", {"Café ½°"}, "type Café ½°\n", true},
    {"entered", {"Enter"}, "key Enter\n"},
    {"left info", {"Escape"}, "key Esc\n"},
    {"pick list again", {"s"}, "key s\n"},
    {"alt+x", {"M-x"}, "key Alt+X\n"},
};

// The mouse as the terminal reports it (SGR form): motion of three cells to the
// right is 24 driver units, which steps the menu bar once; a click picks.
const std::vector<Step> MouseSteps{
    {"sign-on", {}, ""},
    {"menu bar", {"Enter"}, "key Enter\n"},
    {"pointer seen", {"\x1b[<35;10;10M"}, "", true},
    {"moved right", {"\x1b[<35;13;10M"}, "move 24 0\n", true},
    {"clicked", {"\x1b[<0;13;10M\x1b[<0;13;10m"}, "click left\n", true},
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
            const int wanted =
                std::stoi(expected.attributes[row].substr(column * 2, 2), nullptr, 16);
            const auto& line = screen[at.row + row];
            const int shown = at.column + column < static_cast<int>(line.size())
                                  ? AttributeOf(line[at.column + column])
                                  : -1;
            if (shown != wanted)
                differing.push_back(std::to_string(row) + "," + std::to_string(column));
        }
    }
    return differing;
}

// The wrapper the program runs in: it notes the terminal's settings before and
// after, and the exit code; it ignores the signals sent to the program, and
// keeps the pane alive until its terminal goes, so that its modes can be read.
std::vector<std::string> Wrapped(const std::string& program) {
    return {"/bin/sh", "-c",
            "trap '' INT TERM HUP; stty -g > .stty-before; \"$0\"; echo $? > .exit-code; "
            "stty -g > .stty-after; read line",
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

// The session shows `text` before long.
bool Shows(TmuxSession& session, const char* text) {
    return WaitFor([&] { return session.Capture(false).find(text) != std::string::npos; });
}

// The sign-on is up and a key takes it down to the menu bar.
bool PastTheSignOn(TmuxSession& session) {
    if (!Shows(session, "Version")) return false;
    session.SendKeys({"Enter"});
    return Shows(session, "Directory");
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
        // A step may change only colours (a mouse step moves the highlight), so
        // the wait is for the text and the colours both.
        Screen screen;
        WaitFor([&] {
            screen = terminal_test::ParseCapture(session.Capture());
            return TextMatches(screen, expected[i], at) &&
                   DifferingAttributes(screen, expected[i], at).empty();
        });
        ASSERT_TRUE(TextMatches(screen, expected[i], at)) << session.Capture(false);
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

TEST_P(TerminalScreenTest, MouseActsAsInTheHeadlessRun) {
    RunSteps(MouseSteps, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalScreenTest,
                         testing::Values(Terminal{80, 25, true}, Terminal{120, 40, false},
                                         Terminal{80, 24, true}),
                         [](const testing::TestParamInfo<Terminal>& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height) +
                                    (info.param.trueColour ? "TrueColour" : "SixteenColours");
                         });

// ---- A picture in symbols ---------------------------------------------------

// How much of a cell a block symbol covers in its foreground colour.
double Coverage(char32_t symbol) {
    switch (symbol) {
        case U' ':
            return 0;
        case U'\u2588':  // full block
            return 1;
        case U'\u2596':
        case U'\u2597':
        case U'\u2598':
        case U'\u259D':  // one quadrant
            return 0.25;
        case U'\u2599':
        case U'\u259B':
        case U'\u259C':
        case U'\u259F':  // three quadrants
            return 0.75;
        default:  // halves and the two diagonal quadrant pairs
            return 0.5;
    }
}

struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour ColourOf(int32_t rgb) {
    rgb -= Cell::Rgb;
    return {double((rgb >> 16) & 0xFF), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)};
}

bool Coloured(const Cell& cell) {
    return cell.foreground >= Cell::Rgb || cell.background >= Cell::Rgb;
}

// The cells the picture covers: those chafa gave a colour.
struct Box {
    int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box PictureBox(const Screen& screen) {
    Box box;
    for (int row = 0; row < static_cast<int>(screen.size()); ++row) {
        for (int column = 0; column < static_cast<int>(screen[row].size()); ++column) {
            if (!Coloured(screen[row][column])) continue;
            box.left = std::min(box.left, column);
            box.right = std::max(box.right, column);
            box.top = std::min(box.top, row);
            box.bottom = std::max(box.bottom, row);
        }
    }
    return box;
}

// The average colour of a part of the cells, each the mix of its colours.
Colour CellsAverage(const Screen& screen, const Box& box, double x0, double y0, double x1,
                    double y1) {
    Colour sum;
    int count = 0;
    for (int row = box.top + int(y0 * box.height()); row < box.top + int(y1 * box.height());
         ++row) {
        for (int column = box.left + int(x0 * box.width());
             column < box.left + int(x1 * box.width()); ++column) {
            const Cell& cell = screen[row][column];
            const double cover = Coverage(cell.character);
            const Colour fg = cell.foreground >= Cell::Rgb ? ColourOf(cell.foreground) : Colour{};
            const Colour bg = cell.background >= Cell::Rgb ? ColourOf(cell.background) : Colour{};
            sum.r += fg.r * cover + bg.r * (1 - cover);
            sum.g += fg.g * cover + bg.g * (1 - cover);
            sum.b += fg.b * cover + bg.b * (1 - cover);
            ++count;
        }
    }
    return {sum.r / count, sum.g / count, sum.b / count};
}

Colour PixelsAverage(const test_support::PngImage& image, double x0, double y0, double x1,
                     double y1) {
    Colour sum;
    int count = 0;
    for (int y = int(y0 * image.height); y < int(y1 * image.height); ++y) {
        for (int x = int(x0 * image.width); x < int(x1 * image.width); ++x) {
            const auto pixel = image.At(x, y);
            sum.r += pixel.r;
            sum.g += pixel.g;
            sum.b += pixel.b;
            ++count;
        }
    }
    return {sum.r / count, sum.g / count, sum.b / count};
}

TEST_F(TerminalTest, APictureInSymbolsLooksLikeThePicture) {
    TempDir dumpDir;
    ASSERT_TRUE(CopySamples(dumpDir.path()));
    const auto run = test_support::RunHeadless(KAVELO_BINARY, dumpDir.path(),
                                               "key Enter\nkey s\nkey Enter\ndump screen p.png\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    test_support::PngImage dump;
    ASSERT_TRUE(test_support::ReadPng((dumpDir.path() / "p.png").string(), dump));

    TempDir dir;
    ASSERT_TRUE(CopySamples(dir.path()));
    auto environment = EnvironmentFor({120, 40, true}, dir.path());
    environment.push_back("KAVELO_GRAPHICS=symbols");
    TmuxSession session(120, 40, dir.path(), environment, Wrapped(KAVELO_BINARY));
    ASSERT_TRUE(session.started());
    const auto showing = [&session](const char* text) { return Shows(session, text); };
    ASSERT_TRUE(PastTheSignOn(session));
    session.SendKeys({"s"});
    ASSERT_TRUE(showing("AURORA"));
    session.SendKeys({"Enter"});
    // The picture is there when the cells stop changing and the menu is gone.
    std::string before, now;
    ASSERT_TRUE(WaitFor([&] {
        before = now;
        now = session.Capture();
        Sleep(0.2);
        return now == before && now.find("Directory") == std::string::npos &&
               PictureBox(terminal_test::ParseCapture(now)).right >= 0;
    }));
    const Screen screen = terminal_test::ParseCapture(now);
    const Box box = PictureBox(screen);
    // 4:3 in cells about twice as tall as wide.
    EXPECT_NEAR(double(box.width()) / box.height(), 8.0 / 3, 0.3);
    constexpr int Across = 4, Down = 3;
    for (int by = 0; by < Down; ++by) {
        for (int bx = 0; bx < Across; ++bx) {
            const double x0 = double(bx) / Across, x1 = double(bx + 1) / Across;
            const double y0 = double(by) / Down, y1 = double(by + 1) / Down;
            const Colour shown = CellsAverage(screen, box, x0, y0, x1, y1);
            const Colour wanted = PixelsAverage(dump, x0, y0, x1, y1);
            SCOPED_TRACE("block " + std::to_string(bx) + "," + std::to_string(by));
            EXPECT_NEAR(shown.r, wanted.r, 40);
            EXPECT_NEAR(shown.g, wanted.g, 40);
            EXPECT_NEAR(shown.b, wanted.b, 40);
        }
    }
}

// ---- The full view ----------------------------------------------------------

constexpr int32_t DarkGrey = Cell::Rgb + 0x282828;

// A cell of the picture: one that shows a colour other than the dark grey
// around it.
bool InThePicture(const Cell& cell) {
    if (!Coloured(cell)) return false;
    const bool blank = cell.character == U' ' || cell.foreground == cell.background;
    return cell.background != DarkGrey || (!blank && cell.foreground != DarkGrey);
}

Box FullViewBox(const Screen& screen) {
    Box box;
    for (int row = 0; row < static_cast<int>(screen.size()); ++row) {
        for (int column = 0; column < static_cast<int>(screen[row].size()); ++column) {
            if (!InThePicture(screen[row][column])) continue;
            box.left = std::min(box.left, column);
            box.right = std::max(box.right, column);
            box.top = std::min(box.top, row);
            box.bottom = std::max(box.bottom, row);
        }
    }
    return box;
}

// The rows of the picture as captured, to tell one frame from the next.
std::string PictureRows(const std::string& capture, const Box& box) {
    const auto lines = Lines(capture);
    std::string rows;
    for (int row = box.top; row <= box.bottom && row < static_cast<int>(lines.size()); ++row)
        rows += lines[row] + '\n';
    return rows;
}

// A picture named on the command line opens in the full view over the whole
// terminal: its own colours in symbols, a cell a unit wide and two high (the
// 30 x 60 animation fits unreduced as 30 x 30 cells, centred), dark grey
// around it, playing; Esc leads to the pick list.
TEST_F(TerminalTest, ANamedAnimationPlaysInTheFullViewAndEscLeadsToThePickList) {
    TempDir dir;
    std::error_code error;
    fs::copy_file(fs::path(KAVELO_CORPUS_DIR) / "giflib_fire.gif", dir.path() / "fire.gif", error);
    ASSERT_FALSE(error) << error.message();
    auto environment = EnvironmentFor({120, 40, true}, dir.path());
    environment.push_back("KAVELO_GRAPHICS=symbols");
    TmuxSession session(120, 40, dir.path(), environment, {KAVELO_BINARY, "fire.gif"});
    ASSERT_TRUE(session.started());
    std::string first;
    Box box;
    ASSERT_TRUE(WaitFor([&] {
        first = session.Capture();
        box = FullViewBox(terminal_test::ParseCapture(first));
        return box.width() == 30 && box.height() == 30;
    })) << box.width()
        << " x " << box.height() << "\n"
        << session.Capture(false);
    EXPECT_EQ(box.left, 45);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(session.Capture(false).find("Version"), std::string::npos);
    const Screen screen = terminal_test::ParseCapture(first);
    EXPECT_EQ(screen[0][0].background, DarkGrey);
    EXPECT_EQ(screen[38][119].background, DarkGrey);
    EXPECT_TRUE(WaitFor([&] {
        return PictureRows(session.Capture(), box) != PictureRows(first, box);
    })) << "the animation does not play";

    session.SendKeys({"Escape"});
    EXPECT_TRUE(Shows(session, "\u2561 show \u255e")) << session.Capture(false);
}

// Without a display, the program opens in the terminal it was started in; with
// neither, it ends with the window's message, as before there was a terminal
// frontend.
TEST_F(TerminalTest, WithoutADisplayTheTerminalIsTheDefault) {
    TempDir dir;
    ASSERT_TRUE(CopySamples(dir.path()));
    const std::vector<std::string> noDisplay{"/usr/bin/env",    "-u", "DISPLAY",        "-u",
                                             "WAYLAND_DISPLAY", "-u", "KAVELO_FRONTEND"};
    auto command = noDisplay;
    for (const auto& part : Wrapped(KAVELO_BINARY)) command.push_back(part);
    TmuxSession session(80, 25, dir.path(), {"XDG_STATE_HOME=" + (dir.path() / ".state").string()},
                        command);
    ASSERT_TRUE(session.started());
    EXPECT_TRUE(
        WaitFor([&] { return session.Capture(false).find("Version") != std::string::npos; }));
    EXPECT_EQ(session.Display("#{alternate_on}"), "1");

    auto arguments = std::vector<std::string>(noDisplay.begin() + 1, noDisplay.end());
    arguments.push_back(KAVELO_BINARY);
    const auto withoutTerminal = test_support::RunProgram(noDisplay[0], arguments, dir.path(), {});
    EXPECT_EQ(withoutTerminal.exitCode, 2);
    EXPECT_NE(withoutTerminal.output.find("display"), std::string::npos) << withoutTerminal.output;
}

// A print driver's output goes to the log the README names, not to the screen.
TEST_F(TerminalTest, PrintDriversWriteToTheLogNotTheScreen) {
    TempDir dir;
    ASSERT_TRUE(CopySamples(dir.path()));
    // The driver list is found beside the program: a copy of it, with its own.
    const auto program = dir.path() / "bin" / "kavelo";
    fs::create_directories(program.parent_path());
    ASSERT_TRUE(fs::copy_file(KAVELO_BINARY, program));
    test_support::WriteFile(dir.path() / "bin" / "kavelo.DVR", "noisy\n");
    test_support::WriteFile(
        dir.path() / "noisy",
        "#!/bin/sh\necho \"driver says hello to $1\"\necho \"driver grumbles\" >&2\n");
    fs::permissions(dir.path() / "noisy", fs::perms::owner_all);
    TmuxSession session(80, 25, dir.path(), EnvironmentFor({80, 25, true}, dir.path()),
                        Wrapped(program.string()));
    ASSERT_TRUE(session.started());
    const auto showing = [&session](const char* text) { return Shows(session, text); };
    ASSERT_TRUE(PastTheSignOn(session));
    session.SendKeys({"p"});
    ASSERT_TRUE(showing(" print "));
    session.SendKeys({"Enter"});
    ASSERT_TRUE(showing("noisy"));
    session.SendKeys({"Down"});
    session.SendKeys({"Enter"});
    const auto log = dir.path() / ".state" / "kavelo" / "drivers.log";
    ASSERT_TRUE(WaitFor(
        [&] { return test_support::ReadFile(log).find("driver grumbles") != std::string::npos; }));
    EXPECT_NE(test_support::ReadFile(log).find("driver says hello to AURORA"), std::string::npos);
    Sleep(0.3);
    const std::string screen = session.Capture(false);
    EXPECT_EQ(screen.find("hello"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("grumbles"), std::string::npos) << screen;
}

// ---- The ways out -------------------------------------------------------------

enum class Way { Quit, CtrlC, Terminate, CrashSignal, HangUp };

struct Ending {
    const char* name;
    Way way;
    int exitCode;
    bool descriptionSaved;  // a description typed just before is in GIF.DTA
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class TerminalEndingTest : public TerminalTest, public testing::WithParamInterface<Ending> {};

// The program ends, and the terminal is as it was: the main screen back, the
// cursor shown, no mouse reports and no keypad mode, the same settings.
TEST_P(TerminalEndingTest, LeavesTheTerminalAsItWas) {
    const Ending& ending = GetParam();
    TempDir dir;
    ASSERT_TRUE(CopySamples(dir.path()));
    TmuxSession session(80, 25, dir.path(), EnvironmentFor({80, 25, true}, dir.path()),
                        Wrapped(KAVELO_BINARY));
    ASSERT_TRUE(session.started());
    const auto showing = [&session](const char* text) { return Shows(session, text); };
    ASSERT_TRUE(PastTheSignOn(session));
    // A description is saved as it is entered, so even a crash keeps it.
    session.SendKeys({"i"});
    ASSERT_TRUE(showing(" info "));
    session.SendKeys({"Enter"});
    ASSERT_TRUE(showing("Enter Description For"));
    session.SendKeys({"Sunrise"}, true);
    session.SendKeys({"Enter"});
    ASSERT_TRUE(showing("Sunrise"));
    const pid_t program = terminal_test::ChildOf(std::stoi(session.Display("#{pane_pid}")));
    ASSERT_GT(program, 0);
    switch (ending.way) {
        case Way::Quit:
            session.SendKeys({"Escape"});
            ASSERT_TRUE(showing("Directory"));
            session.SendKeys({"q"});
            ASSERT_TRUE(showing("Thank you"));
            session.SendKeys({"Escape"});
            break;
        case Way::CtrlC:
            session.SendKeys({"C-c"});
            break;
        case Way::Terminate:
            ::kill(program, SIGTERM);
            break;
        case Way::CrashSignal:
            ::kill(program, SIGSEGV);
            break;
        case Way::HangUp:
            session.KillSession();
            break;
    }
    const auto exitCodeFile = dir.path() / ".exit-code";
    ASSERT_TRUE(
        WaitFor([&] { return fs::exists(exitCodeFile) && fs::file_size(exitCodeFile) > 0; }));
    EXPECT_EQ(std::stoi(test_support::ReadFile(exitCodeFile)), ending.exitCode);
    const std::string catalogue = test_support::ReadFile(dir.path() / "GIF.DTA");
    EXPECT_EQ(catalogue.find("Sunrise") != std::string::npos, ending.descriptionSaved);
    if (ending.way == Way::HangUp) return;  // no terminal left to look at
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir.path() / ".stty-after"); }));
    Sleep(0.2);
    EXPECT_EQ(test_support::ReadFile(dir.path() / ".stty-after"),
              test_support::ReadFile(dir.path() / ".stty-before"));
    EXPECT_EQ(session.Display("#{alternate_on} #{cursor_flag} #{mouse_any_flag} "
                              "#{mouse_sgr_flag} #{keypad_flag} #{keypad_cursor_flag}"),
              "0 1 0 0 0 0");
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalEndingTest,
                         testing::Values(Ending{"Quit", Way::Quit, 0, true},
                                         Ending{"CtrlC", Way::CtrlC, 0, true},
                                         Ending{"Sigterm", Way::Terminate, 0, true},
                                         Ending{"Crash", Way::CrashSignal, 128 + SIGSEGV, true},
                                         Ending{"ClosedTerminal", Way::HangUp, 0, true}),
                         [](const testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
