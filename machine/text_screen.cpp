/*
 * Runs the text mode on TheMachine.text. The image holds two bytes per cell, character then
 * attribute, row by row. Every call that alters the image or the cursor shape goes through
 * Changed, which counts a change in TheMachine.vga.changes so the frontend redraws. Calls that
 * only read note a device access and leave the count alone. The cursor is kept on the screen:
 * GotoXY ignores off-screen positions, and WriteChar wraps and scrolls.
 */
#include "machine/text_screen.h"

#include <algorithm>
#include <cstring>

#include "machine/frontend.h"

namespace platform::text {
namespace {

TextScreen& Screen() {
    return TheMachine.text;
}

// No bounds check, so callers pass an on-screen cell. For example, (1,1) gives 0, and (80,25)
// gives (24*80+79)*2 = 3998, with its attribute at 3999.
int CellOffset(int column, int row) {
    return ((row - 1) * TextColumns + (column - 1)) * 2;
}

bool OnScreen(int column, int row) {
    return column >= 1 && column <= TextColumns && row >= 1 && row <= TextRows;
}

void Changed() {
    NoteDeviceAccess();
    ++TheMachine.vga.changes;
}

// The rows overlap, so memmove is needed. The freed last row gets blanks in the current attribute.
void ScrollUp() {
    auto& image = Screen().image;
    constexpr int rowBytes = TextColumns * 2;
    std::memmove(image.data(), image.data() + rowBytes, TextImageBytes - rowBytes);
    for (int i = TextImageBytes - rowBytes; i < TextImageBytes; i += 2) {
        image[i] = ' ';
        image[i + 1] = Screen().attribute;
    }
}

}  // namespace

void ReadImage(std::span<uint8_t, TextImageBytes> out) {
    NoteDeviceAccess();
    std::copy(Screen().image.begin(), Screen().image.end(), out.begin());
}

void WriteImage(std::span<const uint8_t, TextImageBytes> image) {
    Changed();
    std::copy(image.begin(), image.end(), Screen().image.begin());
}

void GotoXY(int column, int row) {
    NoteDeviceAccess();
    // An off-screen position leaves the cursor where it was and counts no change.
    if (!OnScreen(column, row)) return;
    Screen().cursorColumn = column;
    Screen().cursorRow = row;
    ++TheMachine.vga.changes;
}

int WhereX() {
    return Screen().cursorColumn;
}
int WhereY() {
    return Screen().cursorRow;
}

void WriteChar(uint8_t ch) {
    Changed();
    auto& s = Screen();
    // The cursor is always on the screen, so the offset stays inside the image.
    const int at = CellOffset(s.cursorColumn, s.cursorRow);
    s.image[at] = ch;
    s.image[at + 1] = s.attribute;
    if (++s.cursorColumn <= TextColumns) return;
    s.cursorColumn = 1;
    // At column 80 of row 25, the character goes to offset 3998. The cursor then wraps to row 26,
    // which is clamped back to 25, and the scroll moves that character up to row 24.
    if (++s.cursorRow <= TextRows) return;
    s.cursorRow = TextRows;
    ScrollUp();
}

void WriteText(std::string_view text) {
    for (char ch : text) WriteChar(static_cast<uint8_t>(ch));
}

void WriteRepeated(uint8_t ch, int count) {
    for (int i = 0; i < count; ++i) WriteChar(ch);
}

void SetTextColor(int color) {
    NoteDeviceAccess();
    auto& a = Screen().attribute;
    // Keeps the background bits 4-6. For example, 17 sets blink 0x80 and foreground 1, while 14
    // clears blink and sets foreground 14.
    const uint8_t blink = color > 15 ? 0x80 : 0;
    a = static_cast<uint8_t>((a & 0x70) | blink | (color & 0x0F));
}

void SetTextBackground(int color) {
    NoteDeviceAccess();
    auto& a = Screen().attribute;
    // Keeps blink and the foreground. Only the low three bits are used, so 9 gives background 1.
    a = static_cast<uint8_t>((a & 0x8F) | ((color & 0x07) << 4));
}

uint8_t Attribute() {
    return Screen().attribute;
}
void SetAttribute(uint8_t attribute) {
    NoteDeviceAccess();
    Screen().attribute = attribute;
}

// Out-of-range edges are clamped. A rectangle that ends up empty writes nothing but still counts
// as a change, and the cursor does not move.
void ClearRect(int left, int top, int right, int bottom) {
    Changed();
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, TextColumns);
    bottom = std::min(bottom, TextRows);
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const int at = CellOffset(column, row);
            Screen().image[at] = ' ';
            Screen().image[at + 1] = Screen().attribute;
        }
    }
}

void ClearScreen() {
    ClearRect(1, 1, TextColumns, TextRows);
    Screen().cursorColumn = 1;
    Screen().cursorRow = 1;
}

uint8_t CharAt(int column, int row) {
    NoteDeviceAccess();
    // An off-screen cell reads as 0.
    return OnScreen(column, row) ? Screen().image[CellOffset(column, row)] : 0;
}

uint8_t AttributeAt(int column, int row) {
    NoteDeviceAccess();
    return OnScreen(column, row) ? Screen().image[CellOffset(column, row) + 1] : 0;
}

void SetAllChars(uint8_t ch) {
    Changed();
    // Only the even bytes, the characters, are written.
    for (int i = 0; i < TextImageBytes; i += 2) Screen().image[i] = ch;
}

uint16_t CursorShape() {
    NoteDeviceAccess();
    return Screen().cursorShape;
}

void SetCursorShape(uint16_t shape) {
    // The cursor shape is part of what is shown, so changing it counts as a screen change.
    Changed();
    Screen().cursorShape = shape;
}

}  // namespace platform::text
