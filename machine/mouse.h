// The mouse driver (interrupt 33h): reset, position and buttons, set
// position, and the press and release counters per button. Positions are in
// driver units: 0..639 by 0..199 in text mode and mode 13h (where x counts
// two units a pixel), 0..639 by the mode's rows in the 16-colour modes.
#pragma once

#include <cstdint>

namespace platform::mouse {

struct Report {
    uint16_t buttons = 0;  // bit 0 left, bit 1 right
    uint16_t count = 0;    // presses or releases since the previous such query
    int16_t x = 0;
    int16_t y = 0;
};

// Function 0. False when no mouse is installed.
bool Reset(uint16_t& buttonCount);
// Function 3: buttons and position (count 0).
Report Read();
// Function 4.
void SetPosition(int x, int y);
// Functions 5 and 6 (button 0 left, 1 right): the counter is cleared by its
// own query; x and y are the position of the last press or release.
Report Presses(int button);
Report Releases(int button);

// Frontend side.
void Move(int dx, int dy);
void Press(int button);
void Release(int button);
// The range of positions in the current video mode.
int MaxX();
int MaxY();
// Clamps the position into the range of the current mode (after a mode set).
void ClampToMode();

}  // namespace platform::mouse
