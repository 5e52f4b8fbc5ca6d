// The picture pick list: the names in a framed grid of five columns, tags for
// the slide show, and the info line of the current picture on row 1.
#include <algorithm>
#include <charconv>
#include <string_view>

#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/text_screen.h"
#include "textui/textui.h"

namespace textui {
namespace {

namespace keyboard = platform::keyboard;
namespace text = platform::text;

constexpr int Columns = 5;
constexpr int LastFrameColumn = 78;
// At least one row of names fits inside the frame.
constexpr int LowestTopRow = 21;
constexpr int InfoText = 15;  // white
constexpr int InfoBack = 1;   // on blue

constexpr uint8_t KeyTagAll = '+';
constexpr uint8_t KeyUntagAll = '-';

// The list's geometry and scroll position for one call. top, the number of
// pictures scrolled off above, is always a multiple of five.
struct ListLayout {
    int x = 0;
    int y = 0;
    int colW = 0;
    int h = 0;
    int n = 0;
    int top = 0;
    int Rows() const { return h - 2; }
};

void WriteNumber(int value) {
    char digits[8];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text::WriteText(std::string_view(digits, result.ptr));
}

// Not cleared first: only the six trailing blanks cover what a longer earlier
// line left behind.
void WriteInfoLine(const kavelo::CatalogueEntry& entry) {
    text::SetTextColor(InfoText);
    text::SetTextBackground(InfoBack);
    text::GotoXY(1, 1);
    text::WriteChar(' ');
    text::WriteText(entry.name.View());
    text::WriteChar(' ');
    WriteNumber(entry.width);
    text::WriteText(" x ");
    WriteNumber(entry.height);
    text::WriteText(" in ");
    WriteNumber(entry.colours);
    text::WriteText(" colors.       ");
    text::WriteText(entry.description.View());
    text::WriteText("      ");
}

// Row 25 as the list found it (the program's credit line), and the screen
// image the real name is written into: a write to the last cell by the
// cursor would scroll the screen.
constexpr int BottomRowOffset = (platform::TextRows - 1) * platform::TextColumns * 2;
std::array<uint8_t, platform::TextColumns * 2> BottomRow;
std::array<uint8_t, platform::TextImageBytes> ScreenImage;

void KeepBottomRow() {
    text::ReadImage(ScreenImage);
    std::copy_n(ScreenImage.begin() + BottomRowOffset, BottomRow.size(), BottomRow.begin());
}

// Where the picture's real file name is not its DOS name (an alias such as
// ARTIFI~1, or another case), row 25 shows it; otherwise the row as it was.
void ShowRealName(const kavelo::ListEntry& name) {
    std::array<char, kavelo::ListEntry::Capacity + 4> fileName{};
    std::string_view base = name.View();
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    const std::size_t length = std::min(base.size(), kavelo::ListEntry::Capacity);
    std::copy_n(base.begin(), length, fileName.begin());
    std::copy_n(".GIF", 4, fileName.begin() + length);
    const std::string_view realName =
        platform::dos::RealNameOnScreen({fileName.data(), length + 4});

    text::ReadImage(ScreenImage);
    uint8_t* row = ScreenImage.data() + BottomRowOffset;
    std::copy(BottomRow.begin(), BottomRow.end(), row);
    if (!realName.empty()) {
        const std::size_t shown = std::min<std::size_t>(realName.size(), platform::TextColumns - 1);
        for (int column = 0; column < platform::TextColumns; ++column) {
            const auto at = static_cast<std::size_t>(column);
            row[at * 2] = at >= 1 && at <= shown ? static_cast<uint8_t>(realName[at - 1]) : ' ';
            row[at * 2 + 1] = BottomRow[1];
        }
    }
    text::WriteImage(ScreenImage);
}

void RestoreBottomRow() {
    text::ReadImage(ScreenImage);
    std::copy(BottomRow.begin(), BottomRow.end(), ScreenImage.begin() + BottomRowOffset);
    text::WriteImage(ScreenImage);
}

// The window moves by whole rows, only as far as needed to show cur.
void ScrollTo(ListLayout& list, int cur) {
    while (cur <= list.top) list.top -= Columns;
    while (cur > list.top + Columns * list.Rows()) list.top += Columns;
}

void DrawGrid(ListLayout& list, const kavelo::PictureNames& names, const kavelo::TagFlags& tags,
              const kavelo::CatalogueTable& catalogue, int cur) {
    ScrollTo(list, cur);
    int col = 0;
    int row = 0;
    int homeX = list.x + 2;
    int homeY = list.y + 1;
    for (int i = list.top + 1; i <= list.n; ++i) {
        const int cellX = list.x + 2 + col * list.colW;
        const int cellY = list.y + 1 + row;
        if (i == cur) {
            WriteInfoLine(catalogue[i]);
            ShowRealName(names[i]);
            text::SetTextColor(tags[i] ? TagColor : HighlightTextColor);
            text::SetTextBackground(HighlightBackColor);
            homeX = cellX;
            homeY = cellY;
        } else {
            text::SetTextColor(tags[i] ? TagColor : BoxTextColor);
            text::SetTextBackground(BoxBackColor);
        }
        text::GotoXY(cellX, cellY);
        text::WriteChar(' ');
        text::WriteText(names[i].View());
        text::WriteChar(' ');
        if (++col == Columns) {
            col = 0;
            ++row;
            if (row + 2 == list.h) {
                text::GotoXY(homeX, homeY);
                return;
            }
        }
    }
    // The pictures ran out: blank the rest of the last row.
    text::SetTextBackground(BoxBackColor);
    text::GotoXY(list.x + 2 + col * list.colW, list.y + 1 + row);
    text::WriteRepeated(' ', (Columns - col) * list.colW);
    text::GotoXY(homeX, homeY);
}

// A letter moves to the next name after cur beginning with it, going on from
// name 1 at the end of the list; cur stays when no other name begins with it.
int FindByFirstLetter(const kavelo::PictureNames& names, int n, int cur, uint8_t code) {
    const auto begins = [&](int j) { return !names[j].Empty() && names[j][0] == code; };
    for (int j = cur + 1; j <= n; ++j) {
        if (begins(j)) return j;
    }
    for (int j = 1; j <= cur; ++j) {
        if (begins(j)) return j;
    }
    return cur;
}

void SetAllTags(kavelo::TagFlags& tags, int n, bool tagged) {
    std::fill(tags.begin() + 1, tags.begin() + n + 1, tagged);
}

// Left and Right stop at the ends; Up and Down move a grid row.
int MoveByScanCode(uint8_t scan, int cur, int n) {
    switch (scan) {
        case keyboard::ScanRight:
            return cur < n ? cur + 1 : cur;
        case keyboard::ScanLeft:
            return cur > 1 ? cur - 1 : cur;
        case keyboard::ScanUp:
            return cur > Columns ? cur - Columns : cur;
        case keyboard::ScanDown:
            return cur + Columns <= n ? cur + Columns : n;
        case keyboard::ScanHome:
            return 1;
        case keyboard::ScanEnd:
            return n;
        default:
            return cur;
    }
}

int MoveByMouseStep(uint8_t code, int cur, int n) {
    switch (code) {
        case MouseStepRight:
            return cur < n ? cur + 1 : cur;
        case MouseStepLeft:
            return cur > 1 ? cur - 1 : cur;
        case MouseStepUp:
            return cur > Columns ? cur - Columns : cur;
        case MouseStepDown:
            return cur + Columns <= n ? cur + Columns : cur;
        default:
            return cur;
    }
}

}  // namespace

uint16_t PickList(int x, int y, int current, std::string_view title, kavelo::PictureNames& names,
                  kavelo::TagFlags& tags, const kavelo::CatalogueTable& catalogue) {
    title = title.substr(0, std::min<std::size_t>(title.size(), 255));
    ListLayout list;
    list.colW = static_cast<int>(names[0].Size()) + 2;
    const int boxWidth = list.colW * Columns + 4;
    list.x = x + boxWidth > LastFrameColumn ? LastFrameColumn - boxWidth : x;
    list.y = std::min(y, LowestTopRow);
    list.n = PadItems(names, list.colW - 2);
    // A picture outside the list cannot be the current one.
    if (current < 1 || current > list.n) current = 1;
    list.h = std::min((list.n - 1) / Columns + 3, 24 - list.y);

    DrawBox(list.x, list.y, boxWidth, list.h, 2);
    if (!title.empty()) {
        text::GotoXY(list.x + (list.colW * Columns - static_cast<int>(title.size())) / 2, list.y);
        text::WriteChar(TitleLeft);
        text::WriteText(title);
        text::WriteChar(TitleRight);
    }

    KeepBottomRow();
    DrawGrid(list, names, tags, catalogue, current);
    int cur = current;
    const bool tagging = tags[0];
    PrepareMenuInput();
    for (;;) {
        const uint8_t code = MenuInput(true, true);
        const int found = FindByFirstLetter(names, list.n, cur, code);
        if (found != cur) {
            cur = found;
            DrawGrid(list, names, tags, catalogue, cur);
        }
        if (code == KeyEnter || code == KeyEsc) {
            RestoreBottomRow();
            return code == KeyEnter ? static_cast<uint16_t>(cur) : Escaped;
        }
        if (code == KeyTagAll && tagging) SetAllTags(tags, list.n, true);
        if (code == KeyUntagAll && tagging) SetAllTags(tags, list.n, false);
        if (code == KeySpace && tagging) {
            tags[cur] = !tags[cur];
            if (cur < list.n) ++cur;
        }
        cur = MoveByMouseStep(code, cur, list.n);
        if (code == KeyExtended) {
            const uint8_t scan = keyboard::ReadKey();
            if (scan >= FirstAltScan && scan <= LastAltScan) {
                RestoreBottomRow();
                return static_cast<uint16_t>(scan * 256 + cur);
            }
            cur = MoveByScanCode(scan, cur, list.n);
        }
        DrawGrid(list, names, tags, catalogue, cur);
    }
}

}  // namespace textui
