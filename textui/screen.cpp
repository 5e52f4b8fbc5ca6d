// The text screen: colour settings, the cursor, the stack of saved screens,
// the shaded fill and the warning tone.
#include <span>
#include <string_view>

#include "machine/dos.h"
#include "machine/machine.h"
#include "machine/settings.h"
#include "machine/speaker.h"
#include "machine/text_screen.h"
#include "textui/textui.h"

namespace textui {

int16_t BoxTextColor = 0;
int16_t BoxBackColor = 15;
int16_t ShadowColor = 8;
int16_t TagColor = 14;
int16_t HighlightTextColor = 15;
int16_t HighlightBackColor = 0;

ScreenStackState ScreenStack;
uint16_t RememberedCursorShape = 0;

namespace {

namespace text = platform::text;

constexpr uint16_t HiddenCursorBit = 0x2000;  // bit 5 of the start-line byte
constexpr uint16_t OddCursorBit = 0x1000;     // bit 4 of the start-line byte
constexpr uint16_t UnderlineCursor = 0x0607;
constexpr uint32_t BeepMilliseconds = 40;

std::span<uint8_t, platform::TextImageBytes> Level(int level) {
    return std::span<uint8_t, platform::TextImageBytes>(ScreenStack.buffers[level - 1],
                                                        platform::TextImageBytes);
}

// The memory setting is checked against this at start; a smaller arena
// (memory the host would not give) still ends cleanly.
static_assert(ScreenStackLevels * platform::TextImageBytes <= platform::ScreenBufferMemory);

[[noreturn]] void OutOfMemoryAtStart() {
    constexpr std::string_view message = "Fatal error: not enough memory for the screen buffers";
    text::WriteText(message);
    platform::dos::EndProgramOnError(message);
}

}  // namespace

void InitUserInterface() {
    for (auto& buffer : ScreenStack.buffers) {
        buffer = platform::dos::Allocate(platform::TextImageBytes);
        if (buffer == nullptr) OutOfMemoryAtStart();
    }
    ScreenStack.depth = 0;
    ResetMouse();
}

// A fifth push is ignored; its pop then restores level 4.
void PushScreen() {
    if (ScreenStack.depth == ScreenStackLevels) return;
    ++ScreenStack.depth;
    text::ReadImage(Level(ScreenStack.depth));
}

void PopScreen() {
    if (ScreenStack.depth == 0) return;
    text::WriteImage(Level(ScreenStack.depth));
    --ScreenStack.depth;
}

void SetColors(int16_t text, int16_t back, int16_t shadow) {
    BoxTextColor = text;
    BoxBackColor = back;
    ShadowColor = shadow;
}

void SetHighlightColors(int16_t text, int16_t back, int16_t tag) {
    HighlightTextColor = text;
    HighlightBackColor = back;
    TagColor = tag;
}

// The shape is remembered without its hide bit, so that hiding a cursor that
// is already hidden cannot lose the shape the next show puts back.
void SetCursor(bool on) {
    if (!on) {
        const uint16_t shape = text::CursorShape();
        RememberedCursorShape = shape & ~HiddenCursorBit;
        text::SetCursorShape(shape | HiddenCursorBit);
        return;
    }
    const bool odd = (RememberedCursorShape & OddCursorBit) != 0;
    text::SetCursorShape(odd ? UnderlineCursor : RememberedCursorShape);
}

void FillScreenChars(uint8_t ch) {
    text::SetAllChars(ch);
}

uint8_t ScreenCharAt(int x, int y) {
    return text::CharAt(x, y);
}

void Beep(uint16_t frequency) {
    platform::speaker::StartTone(frequency);
    platform::speaker::Delay(BeepMilliseconds);
    platform::speaker::StopTone();
}

void UseBoxColors() {
    text::SetTextColor(BoxTextColor);
    text::SetTextBackground(BoxBackColor);
}

void UseHighlightColors() {
    text::SetTextColor(HighlightTextColor);
    text::SetTextBackground(HighlightBackColor);
}

}  // namespace textui
