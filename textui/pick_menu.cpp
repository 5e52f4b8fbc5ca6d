// The pick menu: a framed vertical list of short items with a highlight bar.
#include <algorithm>
#include <string_view>

#include "machine/keyboard.h"
#include "machine/text_screen.h"
#include "textui/textui.h"

namespace textui {
namespace {

namespace keyboard = platform::keyboard;
namespace text = platform::text;

constexpr int LastFrameColumn = 78;
constexpr int LowestTopRow = 22;

// Where the menu lies on the screen; k is the number of visible rows.
struct MenuLayout {
    int x = 0;
    int y = 0;
    int width = 0;
    int k = 0;
    int n = 0;
};

// Once cur is beyond the first k items it sits on the last row.
void DrawItems(const MenuLayout& menu, const kavelo::ItemList& items, int cur) {
    const int off = std::max(cur - menu.k, 0);
    int homeRow = menu.y + 1;
    for (int i = 1; i <= menu.k; ++i) {
        const int j = off + i;
        text::GotoXY(menu.x + 1, menu.y + i);
        if (j == cur) {
            UseHighlightColors();
            homeRow = menu.y + i;
        } else {
            UseBoxColors();
        }
        text::WriteChar(' ');
        text::WriteText(items[j].View());
        text::WriteChar(' ');
    }
    text::GotoXY(menu.x + 2, homeRow);
}

// Down and Up wrap around; Home and End go to the ends.
int MoveByScanCode(uint8_t scan, int cur, int n) {
    switch (scan) {
        case keyboard::ScanDown:
            return cur == n ? 1 : cur + 1;
        case keyboard::ScanUp:
            return cur == 1 ? n : cur - 1;
        case keyboard::ScanHome:
            return 1;
        case keyboard::ScanEnd:
            return n;
        default:
            return cur;
    }
}

}  // namespace

uint8_t PickMenu(int x, int y, int current, std::string_view title, kavelo::ItemList& items) {
    title = title.substr(0, std::min<std::size_t>(title.size(), 255));
    MenuLayout menu;
    menu.width = static_cast<int>(std::max<std::size_t>(items[0].Size(), title.size())) + 4;
    menu.n = PadItems(items, menu.width - 4);
    // An item outside the list cannot be the current one.
    if (current < 1 || current > menu.n) current = 1;
    menu.x = x + menu.width > LastFrameColumn ? LastFrameColumn - menu.width : x;
    menu.y = std::min(y, LowestTopRow);
    menu.k = std::min(menu.n, 23 - menu.y);

    DrawBox(menu.x, menu.y, menu.width, menu.k + 2, 2);
    if (!title.empty()) {
        text::GotoXY(menu.x + 1, menu.y);
        text::WriteChar(TitleLeft);
        text::WriteText(title);
        text::WriteChar(TitleRight);
    }

    DrawItems(menu, items, current);
    int cur = current;
    bool picked = false;
    PrepareMenuInput();
    for (;;) {
        const uint8_t code = MenuInput(true, false);
        // The last item with that first character wins.
        for (int j = 1; j <= menu.n; ++j) {
            if (!items[j].Empty() && items[j][0] == code) {
                picked = true;
                cur = j;
                DrawItems(menu, items, cur);
            }
        }
        if (code == KeyEnter) return static_cast<uint8_t>(cur);
        if (code == KeyEsc) return Escaped;
        // Mouse steps stop at the ends.
        if (code == MouseStepDown && cur < menu.n) ++cur;
        if (code == MouseStepUp && cur > 1) --cur;
        if (code == KeyExtended) cur = MoveByScanCode(UpCase(keyboard::ReadKey()), cur, menu.n);
        DrawItems(menu, items, cur);
        if (picked) return static_cast<uint8_t>(cur);
    }
}

int PadItems(kavelo::ItemList& items, int size) {
    const auto padded = static_cast<std::size_t>(std::min(size, 12));
    int n = 0;
    do {
        ++n;
        while (items[n].Size() < padded) items[n].Append(' ');
    } while (n + 1 < kavelo::ListSize && !items[n + 1].Empty());
    return n;
}

}  // namespace textui
