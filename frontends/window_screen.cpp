// What the window shows: the display's image, text mode widened to the VGA's
// nine-pixel cells and given its blinking cursor, or the full view; and when
// a new frame is due.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "frontends/window_internal.h"
#include "machine/display.h"
#include "machine/machine.h"
#include "machine/video.h"

namespace platform::window {
namespace {

constexpr auto FramePeriod = std::chrono::microseconds(16'667);
// The VGA blinks by its 70 Hz frame count: the cursor changes every 8 frames,
// blinking characters every 16.
constexpr auto VgaFrame = std::chrono::microseconds(1'000'000 / 70);
constexpr int CursorBlinkFrames = 8;
constexpr int CharacterBlinkFrames = 16;

constexpr int CellWidth = 8;
constexpr int WideCellWidth = 9;
constexpr int CellHeight = 16;
constexpr int NarrowTextWidth = TextColumns * CellWidth;  // what the display draws
constexpr int TextWidth = TextColumns * WideCellWidth;    // 720
constexpr int TextHeight = TextRows * CellHeight;         // 400
// The line-drawing characters repeat their eighth column in the ninth, so
// that their lines join across the cells.
constexpr uint8_t FirstLineCharacter = 192;
constexpr uint8_t LastLineCharacter = 223;

// What a frame shows, to tell whether a new one is needed.
struct Shown {
    bool valid = false;
    uint64_t changes = 0;
    uint8_t mode = 0;
    std::array<uint8_t, TextImageBytes> text{};
    int cursorColumn = 0;
    int cursorRow = 0;
    uint16_t cursorShape = 0;
    bool charactersOn = true;
    bool cursorOn = false;

    bool operator==(const Shown&) const = default;
};

struct Frames {
    RgbImage rendered;                // what the display shows (eight-pixel cells in text mode)
    RgbImage wide;                    // text mode with nine-pixel cells
    const RgbImage* image = nullptr;  // the one of them last shown
    Shown shown;
    Clock::time_point opened{};
    Clock::time_point lastCheck{};
    uint64_t presented = 0;
    bool repaint = false;
    bool fullView = false;  // the full view was shown last
};

Frames TheFrames;

bool AnyBlinking() {
    const auto& image = TheMachine.text.image;
    for (int i = 1; i < TextImageBytes; i += 2) {
        if ((image[i] & 0x80) != 0) return true;
    }
    return false;
}

Shown Current(Clock::time_point now) {
    const auto& vga = TheMachine.vga;
    Shown shown;
    shown.valid = true;
    shown.changes = vga.changes;
    shown.mode = vga.mode;
    int width = 0, height = 0;
    NativeSize(vga.mode, width, height);
    if (width != TextWidth) return shown;
    const auto& text = TheMachine.text;
    const auto frame = (now - TheFrames.opened) / VgaFrame;
    int start = 0, end = 0;
    shown.text = text.image;
    shown.cursorColumn = text.cursorColumn;
    shown.cursorRow = text.cursorRow;
    shown.cursorShape = text.cursorShape;
    shown.charactersOn = (frame / CharacterBlinkFrames) % 2 == 0 || !AnyBlinking();
    shown.cursorOn = (frame / CursorBlinkFrames) % 2 == 0 && CursorLines(start, end);
    return shown;
}

// A pixel of the cell where the glyph lets the background show (in the off
// phase of a blinking character, every pixel does).
const uint8_t* BackgroundPixel(const uint8_t* cell, uint8_t character) {
    const uint8_t* glyph = &Font8x16[character * CellHeight];
    for (int line = 0; line < CellHeight; ++line) {
        if (glyph[line] == 0xFF) continue;
        const int x = std::countl_one(glyph[line]);
        return cell + (line * NarrowTextWidth + x) * 3;
    }
    return cell + (CellWidth - 1) * 3;  // a solid glyph shows no background
}

void WidenCell(const RgbImage& narrow, int column, int row, RgbImage& wide) {
    const uint8_t character = TheMachine.text.image[(row * TextColumns + column) * 2];
    const bool joins = character >= FirstLineCharacter && character <= LastLineCharacter;
    const uint8_t* from =
        narrow.pixels.data() + ((row * CellHeight) * NarrowTextWidth + column * CellWidth) * 3;
    uint8_t* to =
        wide.pixels.data() + ((row * CellHeight) * TextWidth + column * WideCellWidth) * 3;
    const uint8_t* background = BackgroundPixel(from, character);
    for (int line = 0; line < CellHeight; ++line) {
        std::memcpy(to, from, CellWidth * 3);
        std::memcpy(to + CellWidth * 3, joins ? from + (CellWidth - 1) * 3 : background, 3);
        from += NarrowTextWidth * 3;
        to += TextWidth * 3;
    }
}

void WidenCells(const RgbImage& narrow, RgbImage& wide) {
    wide.width = TextWidth;
    wide.height = TextHeight;
    wide.pixels.resize(static_cast<std::size_t>(TextWidth) * TextHeight * 3);
    for (int row = 0; row < TextRows; ++row) {
        for (int column = 0; column < TextColumns; ++column) WidenCell(narrow, column, row, wide);
    }
}

// The cursor spans all nine columns in the foreground colour of its cell.
void DrawCursor(RgbImage& wide) {
    int start = 0, end = 0;
    if (!CursorLines(start, end)) return;
    const auto& text = TheMachine.text;
    const int column = text.cursorColumn - 1;
    const int row = text.cursorRow - 1;
    const uint8_t attribute = text.image[(row * TextColumns + column) * 2 + 1];
    const auto colour = video::DacColour(TheMachine.vga.attributePalette[attribute & 0x0F]);
    for (int line = start; line <= end; ++line) {
        uint8_t* p = wide.pixels.data() +
                     ((row * CellHeight + line) * TextWidth + column * WideCellWidth) * 3;
        for (int x = 0; x < WideCellWidth; ++x, p += 3) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

void Render(const Shown& shown) {
    auto& f = TheFrames;
    RenderDisplay(f.rendered, shown.charactersOn, false);
    f.image = &f.rendered;
    if (f.rendered.width != NarrowTextWidth || f.rendered.height != TextHeight) return;
    WidenCells(f.rendered, f.wide);
    if (shown.cursorOn) DrawCursor(f.wide);
    f.image = &f.wide;
}

}  // namespace

void NativeSize(uint8_t mode, int& width, int& height) {
    if (mode == video::Mode320x200) {
        width = 320;
        height = 200;
    } else if (const int rows = video::PlanarModeRows(mode); rows > 0) {
        width = 640;
        height = rows;
    } else {
        width = TextWidth;
        height = TextHeight;
    }
}

uint64_t PresentedFrames() {
    return TheFrames.presented;
}

void StartFrames() {
    TheFrames = Frames{};
    TheFrames.opened = Clock::now();
    TheFrames.lastCheck = TheFrames.opened - FramePeriod;
}

void PresentIfDue(Clock::time_point now) {
    auto& f = TheFrames;
    if (now - f.lastCheck < FramePeriod) return;
    PresentNow(now);
}

void PresentNow(Clock::time_point now) {
    auto& f = TheFrames;
    f.lastCheck = now;
    if (TheMachine.hostPicture.shown) {
        const bool everything = f.repaint || !f.fullView;
        f.fullView = true;
        f.repaint = false;
        int width = 0, height = 0;
        WindowSize(width, height);
        if (!everything && !FullViewChanged(ClockMicros(), width, height)) return;
        if (ShowFullView(everything)) ++f.presented;
        return;
    }
    if (f.fullView) {
        f.fullView = false;
        f.repaint = true;
        UpdateTitle();
    }
    const Shown current = Current(now);
    if (current == f.shown && !f.repaint) return;
    if (current != f.shown || f.image == nullptr) Render(current);
    f.shown = current;
    if (ShowImage(*f.image, f.repaint)) ++f.presented;
    f.repaint = false;
}

// The VGA's text mode blinks; its graphics modes and the full view change
// only when the program changes them, or when the overlay ends.
uint64_t NextPresentMicros(uint64_t nowMicros) {
    if (TheMachine.hostPicture.shown) return FullViewNextChange(nowMicros);
    if (TheMachine.vga.mode != video::ModeText) return UINT64_MAX;
    const auto blink = std::chrono::duration_cast<std::chrono::microseconds>(VgaFrame);
    return nowMicros + static_cast<uint64_t>(blink.count() * CursorBlinkFrames);
}

void RequestRepaint() {
    TheFrames.repaint = true;
}

}  // namespace platform::window
