// The PC colour text mode: 80x25 cells of a code page 437 character and an
// attribute, a cursor with a position and a shape, and a current attribute
// that all writes use. Columns and rows count from 1.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "machine/machine.h"

namespace platform::text {

// The whole 4000-byte screen image.
void ReadImage(std::span<uint8_t, TextImageBytes> out);
void WriteImage(std::span<const uint8_t, TextImageBytes> image);

void GotoXY(int column, int row);
int WhereX();
int WhereY();

// Writes at the cursor in the current attribute, one column per character;
// after column 80 the cursor goes on at column 1 of the next row, and a write
// past the last cell of row 25 scrolls the screen up one row.
void WriteChar(uint8_t ch);
void WriteText(std::string_view text);
// Writes `count` copies of `ch`.
void WriteRepeated(uint8_t ch, int count);

// Text colour 0..15 clears blink; above 15 sets blink and keeps the low four
// bits. The background keeps its low three bits.
void SetTextColor(int color);
void SetTextBackground(int color);
uint8_t Attribute();
void SetAttribute(uint8_t attribute);

// Fills the inclusive rectangle with blanks in the current attribute.
void ClearRect(int left, int top, int right, int bottom);
// Clears the screen in the current attribute and homes the cursor.
void ClearScreen();

uint8_t CharAt(int column, int row);
uint8_t AttributeAt(int column, int row);
// Sets the character of all 2000 cells, keeping the attributes.
void SetAllChars(uint8_t ch);

uint16_t CursorShape();
void SetCursorShape(uint16_t shape);

}  // namespace platform::text
