// What the terminal shows: the text screen in its cells (code page 437 as
// Unicode, the attribute colours as 24-bit colour or the 16 ANSI colours,
// blink and the cursor), or a picture, or the full view; and when a new frame is due. Only the
// cells that changed since the last frame are sent.
#include <algorithm>
#include <array>
#include <string>

#include "frontends/terminal_internal.h"
#include "machine/codepage437.h"
#include "machine/display.h"
#include "machine/machine.h"
#include "machine/video.h"

namespace platform::terminal {
namespace {

using namespace std::chrono_literals;

constexpr auto FramePeriod = std::chrono::microseconds(16'667);
// Pictures cost far more to send than cells: at most this often, and never
// more than a third of the time goes to drawing them.
constexpr auto PictureFramePeriod = 40ms;
constexpr int PictureTimeShare = 3;

// At 80x24, the size most terminals open at, the bottom row goes to the title.
constexpr int SmallestRows = TextRows - 1;
constexpr int BlockCursorLines = 8;
constexpr int BlinkingBlock = 1;
constexpr int BlinkingUnderline = 3;

enum class Layout { None, Text, TextWithoutBottomRow, TooSmall, Picture, FullView };

struct Pen {
    uint8_t attribute = 0;
    bool known = false;
};

struct Cursor {
    bool visible = false;
    int row = 0;
    int column = 0;
    int shape = 0;
    bool operator==(const Cursor&) const = default;
};

struct Frames {
    bool trueColour = false;
    TerminalSize size;
    Layout layout = Layout::None;
    CellArea text;
    CellArea picture;
    std::array<uint8_t, TextImageBytes> shown{};
    std::array<video::Rgb, 16> shownColours{};
    bool cellsValid = false;
    Pen pen;
    int atRow = -1;  // where the terminal's cursor is after the last cell sent
    int atColumn = -1;
    Cursor cursor;
    std::string title;
    uint64_t pictureChanges = 0;
    Clock::time_point nextPicture{};
    Clock::time_point lastCheck{};
    bool repaint = true;
};

Frames TheFrames;

// The attribute colours 0..15 are VGA order (blue is 1, red 4); ANSI has red
// and blue the other way round.
int AnsiColour(int vgaColour) {
    return ((vgaColour & 1) << 2) | (vgaColour & 2) | ((vgaColour & 4) >> 2) | (vgaColour & 8);
}

bool SameColours(const std::array<video::Rgb, 16>& a, const std::array<video::Rgb, 16>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), [](const video::Rgb& x, const video::Rgb& y) {
        return x.r == y.r && x.g == y.g && x.b == y.b;
    });
}

void AppendRgb(std::string& out, int layer, const video::Rgb& colour) {
    out += "\x1b[" + std::to_string(layer) + ";2;" + std::to_string(colour.r) + ';' +
           std::to_string(colour.g) + ';' + std::to_string(colour.b) + 'm';
}

void SetPen(uint8_t attribute) {
    auto& f = TheFrames;
    if (f.pen.known && f.pen.attribute == attribute) return;
    f.pen = {attribute, true};
    const int foreground = attribute & 0x0F;
    const int background = (attribute >> 4) & 0x07;
    Out += Caps.plain;
    if ((attribute & 0x80) != 0) Out += Caps.blink;
    if (f.trueColour) {
        AppendRgb(Out, 38, f.shownColours[foreground]);
        AppendRgb(Out, 48, f.shownColours[background]);
        return;
    }
    // Without the bright eight, bright foregrounds are bold.
    const bool sixteen = Caps.colours >= 16;
    if (!sixteen && foreground >= 8) Out += Caps.bold;
    AppendForeground(Out, sixteen ? AnsiColour(foreground) : AnsiColour(foreground) & 7);
    AppendBackground(Out, AnsiColour(background));
}

void SendCell(int row, int column, uint8_t character, uint8_t attribute) {
    auto& f = TheFrames;
    const int terminalRow = f.text.row + row;
    const int terminalColumn = f.text.column + column;
    if (terminalRow != f.atRow || terminalColumn != f.atColumn) {
        AppendMoveTo(Out, terminalRow, terminalColumn);
    }
    SetPen(attribute);
    AppendUtf8(Out, character);
    f.atRow = terminalRow;
    // At the right edge the terminal's cursor waits to wrap: move explicitly.
    f.atColumn = terminalColumn + 1 < f.size.width ? terminalColumn + 1 : -1;
}

std::string BottomRowText() {
    std::string text;
    const auto& image = TheMachine.text.image;
    for (int column = 0; column < TextColumns; ++column) {
        AppendUtf8(text, image[((TextRows - 1) * TextColumns + column) * 2]);
    }
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "KAVELO";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void SetTitle(const std::string& title) {
    if (title == TheFrames.title) return;
    TheFrames.title = title;
    Out += "\x1b]2;" + title + '\a';
}

Cursor WantedCursor(int rowsShown) {
    int start = 0, end = 0;
    const auto& text = TheMachine.text;
    Cursor cursor;
    if (!CursorLines(start, end) || text.cursorRow > rowsShown) return cursor;
    cursor.visible = true;
    cursor.row = TheFrames.text.row + text.cursorRow - 1;
    cursor.column = TheFrames.text.column + text.cursorColumn - 1;
    cursor.shape = end - start + 1 >= BlockCursorLines ? BlinkingBlock : BlinkingUnderline;
    return cursor;
}

void ShowCursor(const Cursor& cursor, bool cellsSent) {
    auto& f = TheFrames;
    if (cursor == f.cursor && !cellsSent) return;
    if (cursor.visible) {
        AppendMoveTo(Out, cursor.row, cursor.column);
        if (cursor.shape != f.cursor.shape || !f.cursor.visible)
            AppendCursorShape(Out, cursor.shape);
        Out += Caps.showCursor;
    } else if (f.cursor.visible || cellsSent) {
        Out += Caps.hideCursor;
    }
    f.atRow = f.atColumn = -1;
    f.cursor = cursor;
}

// The screen is cleared and every cell is to be sent again.
void StartAfresh() {
    auto& f = TheFrames;
    if (f.layout == Layout::Picture || f.layout == Layout::FullView) ErasePictures(Out);
    Out += Caps.plain;
    Out += Caps.hideCursor;
    Out += Caps.clear;
    f.cellsValid = false;
    f.pen = Pen{};
    f.atRow = f.atColumn = -1;
    f.cursor = Cursor{};
    f.title.clear();
}

void ShowTooSmall() {
    const auto& size = TheFrames.size;
    const std::string lines[] = {
        "KAVELO needs a terminal of at least 80 x 24.",
        "This one is " + std::to_string(size.width) + " x " + std::to_string(size.height) +
            ": please make it larger.",
    };
    const int top = std::max(0, size.height / 2 - 1);
    for (int i = 0; i < 2 && top + i < size.height; ++i) {
        const std::string line = lines[i].substr(0, static_cast<std::size_t>(size.width));
        AppendMoveTo(Out, top + i, std::max(0, (size.width - static_cast<int>(line.size())) / 2));
        Out += line;
    }
    SetTitle("KAVELO");
}

void PresentText() {
    auto& f = TheFrames;
    const auto& size = f.size;
    const Layout layout = size.width < TextColumns || size.height < SmallestRows ? Layout::TooSmall
                          : size.height < TextRows ? Layout::TextWithoutBottomRow
                                                   : Layout::Text;
    if (f.repaint || layout != f.layout) {
        StartAfresh();
        f.layout = layout;
        if (layout == Layout::TooSmall) ShowTooSmall();
    }
    if (layout == Layout::TooSmall) return;
    const int rowsShown = layout == Layout::Text ? TextRows : SmallestRows;
    f.text = {(size.width - TextColumns) / 2, (size.height - rowsShown) / 2, TextColumns, TextRows};
    const auto colours = video::AttributeColours();
    if (f.trueColour && !SameColours(colours, f.shownColours)) {
        f.cellsValid = false;
        f.pen = Pen{};
    }
    f.shownColours = colours;
    const auto& image = TheMachine.text.image;
    bool sent = false;
    for (int row = 0; row < rowsShown; ++row) {
        for (int column = 0; column < TextColumns; ++column) {
            const int at = (row * TextColumns + column) * 2;
            if (f.cellsValid && image[at] == f.shown[at] && image[at + 1] == f.shown[at + 1])
                continue;
            if (!sent && f.cursor.visible) Out += Caps.hideCursor;
            sent = true;
            SendCell(row, column, image[at], image[at + 1]);
        }
    }
    f.shown = image;
    f.cellsValid = true;
    SetTitle(layout == Layout::TextWithoutBottomRow ? BottomRowText() : "KAVELO");
    ShowCursor(WantedCursor(rowsShown), sent);
}

// False when nothing was drawn (nothing new, or not yet time).
bool PresentPicture(Clock::time_point now) {
    auto& f = TheFrames;
    const uint64_t changes = TheMachine.vga.changes;
    if (!f.repaint && f.layout == Layout::Picture && changes == f.pictureChanges) return false;
    if (now < f.nextPicture) return false;
    if (f.repaint || f.layout != Layout::Picture) {
        StartAfresh();
        f.layout = Layout::Picture;
        SetTitle("KAVELO");
    }
    const auto started = Clock::now();
    f.picture = DrawPicture(f.size);
    FlushOutput();
    f.pictureChanges = changes;
    f.nextPicture = now + std::max<Clock::duration>(PictureFramePeriod,
                                                    (Clock::now() - started) * PictureTimeShare);
    return true;
}

// As a picture: paced by the time drawing takes, and each frame written
// whole before the next is drawn, so that over a slow link frames are left
// out, never cut short. False when nothing was drawn.
bool PresentFullView(Clock::time_point now) {
    auto& f = TheFrames;
    const bool afresh = f.repaint || f.layout != Layout::FullView;
    if (!afresh && !FullViewChanged(f.size, ClockMicros())) return false;
    if (now < f.nextPicture) return false;
    if (afresh) {
        StartAfresh();
        f.layout = Layout::FullView;
    }
    SetTitle(FullViewTitle());
    const auto started = Clock::now();
    DrawFullView(f.size, ClockMicros(), afresh);
    FlushOutput();
    f.nextPicture = now + std::max<Clock::duration>(PictureFramePeriod,
                                                    (Clock::now() - started) * PictureTimeShare);
    return true;
}

}  // namespace

void StartFrames(bool trueColour) {
    TheFrames = Frames{};
    TheFrames.trueColour = trueColour;
    TheFrames.size = CurrentSize();
}

void PresentIfDue(Clock::time_point now) {
    auto& f = TheFrames;
    if (now - f.lastCheck < FramePeriod) return;
    f.lastCheck = now;
    if (f.repaint) f.size = CurrentSize();
    if (TheMachine.hostPicture.shown) {
        if (PresentFullView(now)) f.repaint = false;
    } else if (TheMachine.vga.mode == video::ModeText) {
        PresentText();
        f.repaint = false;
    } else if (PresentPicture(now)) {
        f.repaint = false;
    }
    FlushOutput();
}

void RequestRepaint() {
    TheFrames.repaint = true;
}

CellArea MouseArea() {
    const auto& f = TheFrames;
    if (f.layout == Layout::Picture) return f.picture;
    if (f.layout == Layout::FullView) return {0, 0, f.size.width, f.size.height};
    if (f.layout == Layout::TooSmall || f.layout == Layout::None) return {};
    return f.text;
}

}  // namespace platform::terminal
