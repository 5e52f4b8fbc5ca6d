// The text-mode user interface: the 80x25 colour text screen with its colour
// settings, cursor and stack of saved screens; framed boxes and message boxes;
// keyboard and mouse input; pick menus, the menu bar, the picture pick list and
// the line editor. Positions are 1-based (column 1..80, row 1..25).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "machine/ascii.h"
#include "textui/shared_types.h"

namespace textui {

// ---- Screen, colours, cursor and screen stack -----------------------------

// The colour settings every pop-up reads at the moment it draws. Shadow 255:
// no shadow; 0..15: shadow cells keep their characters in light grey on that
// background; 16..254: shadow cells become blanks on black.
extern int16_t BoxTextColor;
extern int16_t BoxBackColor;
extern int16_t ShadowColor;
extern int16_t TagColor;
extern int16_t HighlightTextColor;
extern int16_t HighlightBackColor;

constexpr int ScreenStackLevels = 4;

// Level k (1..4) holds the screen saved by the k-th unmatched push, in
// buffers[k - 1]; the buffers are obtained once at start-up.
struct ScreenStackState {
    std::array<uint8_t*, ScreenStackLevels> buffers{};
    int depth = 0;
};
extern ScreenStackState ScreenStack;

// The cursor shape as it was at the last hide (start line high, end line low).
extern uint16_t RememberedCursorShape;

// Obtains the screen buffers and resets the mouse; ends the program when the
// memory is not there.
void InitUserInterface();
void PushScreen();
void PopScreen();
void SetColors(int16_t text, int16_t back, int16_t shadow);
// Note the order: the tag colour comes last.
void SetHighlightColors(int16_t text, int16_t back, int16_t tag);
void SetCursor(bool on);
void FillScreenChars(uint8_t ch);
uint8_t ScreenCharAt(int x, int y);
// A 40 ms tone.
void Beep(uint16_t frequency);

// The current attribute becomes BoxTextColor on BoxBackColor, or
// HighlightTextColor on HighlightBackColor.
void UseBoxColors();
void UseHighlightColors();

// ---- Framed boxes and message boxes ---------------------------------------

// Frame styles: 0 blanks, 1 single line, 2 double line.
constexpr int FrameStyles = 3;
// Top-left, horizontal, top-right, vertical, bottom-left, bottom-right.
using FrameChars = std::array<uint8_t, 6>;
constexpr std::array<FrameChars, FrameStyles> BoxChars{{
    {32, 32, 32, 32, 32, 32},
    {218, 196, 191, 179, 192, 217},
    {201, 205, 187, 186, 200, 188},
}};
// The characters that frame a title on a top edge.
constexpr uint8_t TitleLeft = 181;
constexpr uint8_t TitleRight = 198;

constexpr int MessageLines = 20;
constexpr int MessageLineLength = 60;

// Clears the rectangle and draws the frame and its shadow (two columns to the
// right, one row below) in the current colour settings.
void DrawBox(int x, int y, int width, int height, int style);
// Draws a double-framed box holding the lines of `text` (separated by
// backslashes); moves left when the box would pass column 76. Returns at once.
void MessageBox(int x, int y, std::string_view text, bool centre);
// The "Sorry, No Gif's Found" box that the list commands show with no pictures;
// waits for Esc.
void ShowNoPicturesBox(int x, int y);

// ---- Keyboard and mouse input ---------------------------------------------

constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEsc = 27;
constexpr uint8_t KeySpace = 32;
// The first code of a key without a character; its scan code follows.
constexpr uint8_t KeyExtended = 0;

// What the menu input poll reports for the mouse.
constexpr uint8_t MouseStepRight = 250;
constexpr uint8_t MouseStepLeft = 251;
constexpr uint8_t MouseStepUp = 252;
constexpr uint8_t MouseStepDown = 253;

// "Nothing happened" from WaitKeyOrMouse, and the menus' result for Esc.
constexpr uint8_t NoInput = 255;
constexpr uint8_t Escaped = 255;

// Alt with a letter gives these scan codes.
constexpr uint8_t FirstAltScan = 16;
constexpr uint8_t LastAltScan = 50;

// The mouse driver's answers, filled only by the mouse queries below.
struct MouseStateRecord {
    bool present = false;
    uint16_t buttonCount = 0;
    uint16_t buttons = 0;  // bit 0 left, bit 1 right
    uint16_t count = 0;    // presses or releases of the asked button
    int16_t x = 0;
    int16_t y = 0;
};
extern MouseStateRecord MouseState;

// In text mode the driver counts 8 units a cell; the menus keep the mouse at
// the middle of the screen (column 40, row 13).
constexpr int16_t MouseHomeX = 312;
constexpr int16_t MouseHomeY = 96;

// Without a driver the queries other than the reset do nothing.
void ResetMouse();
void ReadMouse();
void SetMousePosition(int16_t x, int16_t y);
void MousePresses(int button);   // 0 left, 1 right
void MouseReleases(int button);  // 0 left, 1 right

// A key code, leftKey or rightKey for a press of that button (right wins, a
// click wins over a key), or NoInput when `wait` is false and nothing came.
uint8_t WaitKeyOrMouse(bool wait, uint8_t leftKey, uint8_t rightKey);
// Waits until Esc or a mouse button.
void WaitForEsc();

// The menu input poll: call PrepareMenuInput once before a menu's first input
// (forgets clicks made before it opened), then MenuInput for each input: a key
// (upper-cased), Enter for a left release, Esc for a right one, or a mouse
// step in the directions asked for.
void PrepareMenuInput();
uint8_t MenuInput(bool verticalSteps, bool horizontalSteps);

constexpr uint8_t UpCase(uint8_t ch) {
    return platform::AsciiUpper(ch);
}

// ---- Menus, pick list and line editor -------------------------------------

// Pads items 1 up to the first empty element with blanks to `size` characters
// (at most 12) in the caller's list and returns how many items there are; item
// 1 is always treated. The pick menu and the pick list both lay out this way.
int PadItems(kavelo::ItemList& items, int size);

// A framed vertical menu; items shorter than the menu's text column are padded
// with blanks in the caller's list. Returns the chosen item or Escaped.
uint8_t PickMenu(int x, int y, int current, std::string_view title, kavelo::ItemList& items);

// The horizontal bar on `row`. `current` 128 + k chooses item k at once.
// Returns the chosen item or Escaped.
constexpr int MenuBarDirect = 128;
uint8_t MenuBar(int row, int current, const kavelo::MenuBarItems& items);

// The five-column picture list with the info line on row 1. Returns the chosen
// picture, Escaped, or for Alt with a letter its scan code * 256 + the current
// picture. Names are padded in the caller's list; tags change in `tags`.
uint16_t PickList(int x, int y, int current, std::string_view title, kavelo::PictureNames& names,
                  kavelo::TagFlags& tags, const kavelo::CatalogueTable& catalogue);

// Reads one line at the cursor: the text on Enter, the empty string on Esc.
using LineText = kavelo::ShortString<255>;
LineText LineEdit(uint8_t maxLength, bool upperOnly);
// The text typed so far while LineEdit waits for a key; null otherwise. A
// program asked to close in the middle of a line can still keep it.
const LineText* LineInProgress();

}  // namespace textui
