// Keyboard and mouse input: the mouse driver queries that fill MouseState,
// the wait for a key or a click, and the menu input poll.
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "textui/textui.h"

namespace textui {

MouseStateRecord MouseState;

namespace {

namespace keyboard = platform::keyboard;
namespace mouse = platform::mouse;

constexpr int LeftButton = 0;
constexpr int RightButton = 1;
// More than half a cell of vertical or one cell of horizontal movement is a step.
constexpr int VerticalStep = 4;
constexpr int HorizontalStep = 8;

void Take(const mouse::Report& report) {
    MouseState.buttons = report.buttons;
    MouseState.count = report.count;
    MouseState.x = report.x;
    MouseState.y = report.y;
}

// One mouse step of the poll, judged on the reading just taken; puts the mouse
// back to the middle when it fires.
uint8_t MouseStep(bool verticalSteps, bool horizontalSteps, uint8_t code) {
    const int x = MouseState.x;
    const int y = MouseState.y;
    if (verticalSteps) {
        if (y - MouseHomeY > VerticalStep) {
            code = MouseStepDown;
            SetMousePosition(MouseHomeX, MouseHomeY);
        } else if (MouseHomeY - y > VerticalStep) {
            code = MouseStepUp;
            SetMousePosition(MouseHomeX, MouseHomeY);
        }
    }
    if (horizontalSteps) {
        if (x - MouseHomeX > HorizontalStep) {
            code = MouseStepRight;
            SetMousePosition(MouseHomeX, MouseHomeY);
        } else if (MouseHomeX - x > HorizontalStep) {
            code = MouseStepLeft;
            SetMousePosition(MouseHomeX, MouseHomeY);
        }
    }
    return code;
}

}  // namespace

void ResetMouse() {
    uint16_t buttonCount = 0;
    MouseState.present = mouse::Reset(buttonCount);
    MouseState.buttonCount = buttonCount;
}

void ReadMouse() {
    if (!MouseState.present) return;
    const mouse::Report report = mouse::Read();
    MouseState.buttons = report.buttons;
    MouseState.x = report.x;
    MouseState.y = report.y;
}

void SetMousePosition(int16_t x, int16_t y) {
    if (MouseState.present) mouse::SetPosition(x, y);
}

void MousePresses(int button) {
    if (MouseState.present) Take(mouse::Presses(button));
}

void MouseReleases(int button) {
    if (MouseState.present) Take(mouse::Releases(button));
}

// In one pass the right button wins over the left and a click over a key; a key
// read in a pass with a click is lost.
uint8_t WaitKeyOrMouse(bool wait, uint8_t leftKey, uint8_t rightKey) {
    MousePresses(LeftButton);
    MousePresses(RightButton);
    uint8_t result = NoInput;
    do {
        result = NoInput;
        if (keyboard::KeyWaiting()) result = keyboard::ReadKey();
        if (MouseState.present) {
            MousePresses(LeftButton);
            if (MouseState.count != 0) result = leftKey;
            MousePresses(RightButton);
            if (MouseState.count != 0) result = rightKey;
        }
    } while (wait && result == NoInput);
    return result;
}

void PrepareMenuInput() {
    MouseReleases(LeftButton);
    MouseReleases(RightButton);
}

// Each later test of a pass overrides an earlier one, and a key all of them.
uint8_t MenuInput(bool verticalSteps, bool horizontalSteps) {
    SetMousePosition(MouseHomeX, MouseHomeY);
    uint8_t code = NoInput;
    do {
        code = NoInput;
        if (MouseState.present) {
            MouseReleases(LeftButton);
            if (MouseState.count != 0) code = KeyEnter;
            MouseReleases(RightButton);
            if (MouseState.count != 0) code = KeyEsc;
            ReadMouse();
            code = MouseStep(verticalSteps, horizontalSteps, code);
        }
        if (keyboard::KeyWaiting()) code = UpCase(keyboard::ReadKey());
    } while (code == NoInput);
    return code;
}

void WaitForEsc() {
    while (WaitKeyOrMouse(true, KeyEsc, KeyEsc) != KeyEsc) {
    }
}

}  // namespace textui
