// The menu bar: a row of commands with a highlight moved sideways.
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/text_screen.h"
#include "textui/textui.h"

namespace textui {
namespace {

namespace keyboard = platform::keyboard;
namespace text = platform::text;

int CountItems(const kavelo::MenuBarItems& items) {
    int n = 0;
    while (n < kavelo::MenuBarSize && !items[n].Empty()) ++n;
    return n;
}

// Each item is a blank and its text; the rest of the row is blank. The cursor
// ends on the first letter of the current item.
void DrawBar(int row, const kavelo::MenuBarItems& items, int n, int current) {
    text::GotoXY(1, row);
    int h = 1;
    for (int j = 1; j <= n; ++j) {
        if (j == current) {
            UseHighlightColors();
            h = text::WhereX();
        } else {
            UseBoxColors();
        }
        text::WriteChar(' ');
        text::WriteText(items[j - 1].View());
    }
    UseBoxColors();
    text::WriteRepeated(' ', platform::TextColumns - text::WhereX() + 1);
    text::GotoXY(h + 1, row);
}

// Left and Right wrap around; Home and End go to the ends.
int MoveByScanCode(uint8_t scan, int current, int n) {
    switch (scan) {
        case keyboard::ScanLeft:
            return current == 1 ? n : current - 1;
        case keyboard::ScanRight:
            return current == n ? 1 : current + 1;
        case keyboard::ScanHome:
            return 1;
        case keyboard::ScanEnd:
            return n;
        default:
            return current;
    }
}

}  // namespace

uint8_t MenuBar(int row, int current, const kavelo::MenuBarItems& items) {
    const int n = CountItems(items);
    int direct = current > MenuBarDirect ? current - MenuBarDirect : 0;
    // A choice outside the bar cannot be made or highlighted.
    if (direct > n) direct = 0;
    if (direct == 0 && (current < 1 || current > n)) current = 1;
    PrepareMenuInput();
    for (;;) {
        if (direct != 0) current = direct;
        DrawBar(row, items, n, current);
        if (direct != 0) return static_cast<uint8_t>(current);
        const uint8_t code = MenuInput(false, true);
        // The last item with that first character wins; the next pass shows
        // it highlighted and returns it.
        for (int j = 1; j <= n; ++j) {
            if (items[j - 1][0] == code) direct = j;
        }
        if (code == KeyEnter) return static_cast<uint8_t>(current);
        if (code == KeyEsc) return Escaped;
        // Mouse steps stop at the ends.
        if (code == MouseStepLeft && current > 1) --current;
        if (code == MouseStepRight && current < n) ++current;
        if (code == KeyExtended) current = MoveByScanCode(UpCase(keyboard::ReadKey()), current, n);
    }
}

}  // namespace textui
