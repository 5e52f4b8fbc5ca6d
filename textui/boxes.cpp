// Framed boxes with their shadows, and message boxes.
#include <algorithm>
#include <string_view>

#include "machine/machine.h"
#include "machine/text_screen.h"
#include "textui/textui.h"

namespace textui {
namespace {

namespace text = platform::text;

enum FramePart { TopLeft, Horizontal, TopRight, Vertical, BottomLeft, BottomRight };

constexpr int16_t NoShadow = 255;
constexpr int ShadowText = 7;  // light grey
constexpr uint8_t LineBreak = '\\';
constexpr std::size_t MessageTextLength = 255;

// Draws `count` shadow cells from the cursor on: the cells keep their
// characters in light grey on the shadow colour, or become blanks on black.
void DrawShadowCells(int count) {
    if (ShadowColor == NoShadow) return;
    if (ShadowColor >= 0 && ShadowColor <= 15) {
        text::SetTextColor(ShadowText);
        text::SetTextBackground(ShadowColor);
        for (int i = 0; i < count; ++i)
            text::WriteChar(ScreenCharAt(text::WhereX(), text::WhereY()));
        UseBoxColors();
        return;
    }
    text::SetTextBackground(0);
    text::WriteRepeated(' ', count);
    text::SetTextBackground(BoxBackColor);
}

// One line of a message box; the box keeps at most 20 of them.
using MessageLine = kavelo::ShortString<MessageLineLength>;
struct MessageLayout {
    std::array<MessageLine, MessageLines> lines{};
    int count = 0;
    int longest = 0;
};

// Each backslash ends a line and stays as that line's last character, a blank.
// Lines past the twentieth are dropped.
void SplitMessage(std::string_view message, MessageLayout& layout) {
    message = message.substr(0, std::min(message.size(), MessageTextLength));
    layout.count = 1;
    for (char ch : message) {
        if (static_cast<uint8_t>(ch) != LineBreak) {
            layout.lines[layout.count - 1].Append(ch);
            continue;
        }
        layout.lines[layout.count - 1].Append(' ');
        if (layout.count == MessageLines) break;
        ++layout.count;
    }
    for (int i = 0; i < layout.count; ++i) {
        layout.longest = std::max(layout.longest, static_cast<int>(layout.lines[i].Size()));
    }
}

// Odd differences lean left: the division drops the remainder.
void CentreLines(MessageLayout& layout) {
    for (int i = 0; i < layout.count; ++i) {
        MessageLine& line = layout.lines[i];
        const int blanks = (layout.longest - static_cast<int>(line.Size())) / 2;
        MessageLine centred;
        for (int b = 0; b < blanks; ++b) centred.Append(' ');
        centred.Append(line.View());
        line = centred;
    }
}

}  // namespace

void DrawBox(int x, int y, int width, int height, int style) {
    const FrameChars& frame = BoxChars[std::clamp(style, 0, FrameStyles - 1)];
    UseBoxColors();
    text::ClearRect(x, y, x + width - 1, y + height - 1);

    text::GotoXY(x, y);
    text::WriteChar(frame[TopLeft]);
    text::WriteRepeated(frame[Horizontal], width - 2);
    text::WriteChar(frame[TopRight]);

    text::GotoXY(x, y + height - 1);
    text::WriteChar(frame[BottomLeft]);
    text::WriteRepeated(frame[Horizontal], width - 2);
    text::WriteChar(frame[BottomRight]);
    DrawShadowCells(2);

    for (int row = y + 1; row <= y + height - 2; ++row) {
        text::GotoXY(x, row);
        text::WriteChar(frame[Vertical]);
        text::GotoXY(x + width - 1, row);
        text::WriteChar(frame[Vertical]);
        DrawShadowCells(2);
    }

    // A moved cursor would put a shadow row below the screen somewhere else.
    if (y + height > platform::TextRows) return;
    text::GotoXY(x + 2, y + height);
    DrawShadowCells(width);
}

void MessageBox(int x, int y, std::string_view message, bool centre) {
    UseBoxColors();
    MessageLayout layout;
    SplitMessage(message, layout);
    if (centre) CentreLines(layout);

    const int m = layout.longest;
    // The box and its shadow end by column 76; the row never changes.
    if (x + m + 6 > 78) x = 72 - m;
    DrawBox(x, y, m + 3, layout.count + 2, 2);
    for (int i = 0; i < layout.count; ++i) {
        text::GotoXY(x + 2, y + 1 + i);
        text::WriteText(layout.lines[i].View());
    }
}

void ShowNoPicturesBox(int x, int y) {
    SetColors(15, 4, 0);
    MessageBox(x, y, "Sorry, No Gif's Found in Current Directory. Press Esc.", false);
    WaitForEsc();
}

}  // namespace textui
