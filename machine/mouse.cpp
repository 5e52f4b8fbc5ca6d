/*
 * Implements the interrupt 33h driver over TheMachine.mouse. The frontend's Move, Press and
 * Release change the position, the button bits and the per-button counters. The program's queries
 * read them, and Presses and Releases clear their counter as they report it. Positions are clamped
 * to MaxX and MaxY, which follow the current video mode. Program-side calls go through
 * NoteInputQuery; frontend calls do not.
 */
#include "machine/mouse.h"

#include <algorithm>

#include "machine/frontend.h"
#include "machine/machine.h"
#include "machine/video.h"

namespace platform::mouse {
namespace {

Mouse& Driver() {
    return TheMachine.mouse;
}

bool ValidButton(int button) {
    return button == 0 || button == 1;
}

}  // namespace

int MaxX() {
    return 639;
}

int MaxY() {
    const int rows = video::PlanarModeRows(TheMachine.vga.mode);
    // Planar modes give their row count (480 rows give 479); other modes give 199.
    return rows > 0 ? rows - 1 : 199;
}

void ClampToMode() {
    auto& m = Driver();
    m.x = static_cast<int16_t>(std::clamp<int>(m.x, 0, MaxX()));
    m.y = static_cast<int16_t>(std::clamp<int>(m.y, 0, MaxY()));
}

bool Reset(uint16_t& buttonCount) {
    NoteInputQuery();
    auto& m = Driver();
    buttonCount = 0;
    if (!m.installed) return false;
    // The driver's reset centres the pointer and clears its counters.
    m.x = static_cast<int16_t>((MaxX() + 1) / 2);
    m.y = static_cast<int16_t>((MaxY() + 1) / 2);
    m.counters = {};
    buttonCount = 2;
    return true;
}

Report Read() {
    NoteInputQuery();
    const auto& m = Driver();
    if (!m.installed) return {};
    return {m.buttons, 0, m.x, m.y};
}

void SetPosition(int x, int y) {
    NoteInputQuery();
    auto& m = Driver();
    m.x = static_cast<int16_t>(x);
    m.y = static_cast<int16_t>(y);
    ClampToMode();
}

Report Presses(int button) {
    NoteInputQuery();
    auto& m = Driver();
    // No mouse, or a button other than 0 or 1, gives an all-zero report and leaves the counter
    // alone.
    if (!m.installed || !ValidButton(button)) return {};
    auto& c = m.counters[button];
    const Report report{m.buttons, c.presses, c.pressX, c.pressY};
    c.presses = 0;
    return report;
}

Report Releases(int button) {
    NoteInputQuery();
    auto& m = Driver();
    if (!m.installed || !ValidButton(button)) return {};
    auto& c = m.counters[button];
    const Report report{m.buttons, c.releases, c.releaseX, c.releaseY};
    c.releases = 0;
    return report;
}

void Move(int dx, int dy) {
    auto& m = Driver();
    // The sum is taken as int, then clamped, before it is narrowed.
    m.x = static_cast<int16_t>(std::clamp<int>(m.x + dx, 0, MaxX()));
    m.y = static_cast<int16_t>(std::clamp<int>(m.y + dy, 0, MaxY()));
}

void Press(int button) {
    auto& m = Driver();
    if (!ValidButton(button)) return;
    // Button 0 sets bit 0 (left) and button 1 sets bit 1 (right); the press is recorded where the
    // pointer is now.
    m.buttons |= static_cast<uint16_t>(1u << button);
    auto& c = m.counters[button];
    ++c.presses;
    c.pressX = m.x;
    c.pressY = m.y;
}

void Release(int button) {
    auto& m = Driver();
    if (!ValidButton(button)) return;
    m.buttons &= static_cast<uint16_t>(~(1u << button));
    auto& c = m.counters[button];
    ++c.releases;
    c.releaseX = m.x;
    c.releaseY = m.y;
}

}  // namespace platform::mouse
