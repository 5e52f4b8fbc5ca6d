// The line editor: one line typed at the cursor, Backspace the only edit.
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/text_screen.h"
#include "textui/textui.h"

namespace textui {
namespace {

namespace keyboard = platform::keyboard;
namespace text = platform::text;

bool Accepted(uint8_t key, bool upperOnly) {
    const bool digit = key >= '0' && key <= '9';
    const bool capital = key >= 'A' && key <= 'Z';
    return digit || capital || (!upperOnly && key >= ' ');
}

// One column left; from column 1 back to the end of the row above, where the
// echo came from when it went past column 80.
void CursorLeft() {
    const int x = text::WhereX();
    const int y = text::WhereY();
    if (x > 1) {
        text::GotoXY(x - 1, y);
    } else if (y > 1) {
        text::GotoXY(platform::TextColumns, y - 1);
    }
}

const LineText* Editing = nullptr;

// Editing points at the line only while LineEdit runs.
struct EditingLine {
    explicit EditingLine(const LineText& line) { Editing = &line; }
    ~EditingLine() { Editing = nullptr; }
    EditingLine(const EditingLine&) = delete;
    EditingLine& operator=(const EditingLine&) = delete;
};

}  // namespace

const LineText* LineInProgress() {
    return Editing;
}

LineText LineEdit(uint8_t maxLength, bool upperOnly) {
    LineText typed;
    const EditingLine editing(typed);
    const int homeX = text::WhereX();
    const int homeY = text::WhereY();
    for (;;) {
        uint8_t key = keyboard::ReadKey();
        if (upperOnly) key = UpCase(key);
        if (key == KeyExtended) {
            keyboard::ReadKey();  // its scan code: arrows and function keys do nothing
            continue;
        }
        if (Accepted(key, upperOnly)) {
            // A key typed when the text is full is dropped without a sound.
            if (typed.Size() < maxLength) {
                typed.Append(static_cast<char>(key));
                text::WriteChar(key);
            }
            continue;
        }
        if (key == KeyBackspace && !typed.Empty()) {
            typed.Truncate(typed.Size() - 1);
            CursorLeft();
            text::WriteChar(' ');
            CursorLeft();
        }
        if (key == KeyEnter) return typed;
        if (key == KeyEsc) {
            text::GotoXY(homeX, homeY);
            text::WriteRepeated(' ', maxLength);
            text::GotoXY(homeX, homeY);
            return LineText();
        }
    }
}

}  // namespace textui
