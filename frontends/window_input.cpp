// Host input for the virtual PC. Typed text becomes code page 437 characters,
// keys without a character become 0 and their BIOS scan code, and pointer
// motion and buttons feed the mouse driver.
//
// The PC's mouse is relative and the program draws no pointer, so the host
// pointer is captured as in an emulator: a click into the window hides it and
// turns its motion into relative motion, unbounded by the desktop's edges;
// that click is the program's no more than a click on the title bar would
// be. Ctrl+F10 (the title says so) or losing the focus gives it back.
#include <array>
#include <cctype>
#include <string_view>

#include "frontends/window_internal.h"
#include "machine/codepage437.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"

namespace platform::window {
namespace {

// A key without a character and its plain scan code; keyboard::
// ModifiedScanCode gives its codes with Shift, Ctrl or Alt held.
struct ExtendedKey {
    SDL_Keycode key = SDLK_UNKNOWN;
    uint8_t scan = 0;
    bool keypad = false;  // types a digit instead while Num Lock is on
};

using keyboard::Modifier;

constexpr std::array<ExtendedKey, 32> ExtendedKeys{{
    {SDLK_HOME, 71},       {SDLK_UP, 72},         {SDLK_PAGEUP, 73},     {SDLK_LEFT, 75},
    {SDLK_RIGHT, 77},      {SDLK_END, 79},        {SDLK_DOWN, 80},       {SDLK_PAGEDOWN, 81},
    {SDLK_INSERT, 82},     {SDLK_DELETE, 83},     {SDLK_KP_7, 71, true}, {SDLK_KP_8, 72, true},
    {SDLK_KP_9, 73, true}, {SDLK_KP_4, 75, true}, {SDLK_KP_6, 77, true}, {SDLK_KP_1, 79, true},
    {SDLK_KP_2, 80, true}, {SDLK_KP_3, 81, true}, {SDLK_KP_0, 82, true}, {SDLK_KP_PERIOD, 83, true},
    {SDLK_F1, 59},         {SDLK_F2, 60},         {SDLK_F3, 61},         {SDLK_F4, 62},
    {SDLK_F5, 63},         {SDLK_F6, 64},         {SDLK_F7, 65},         {SDLK_F8, 66},
    {SDLK_F9, 67},         {SDLK_F10, 68},        {SDLK_F11, 133},       {SDLK_F12, 134},
}};

// Keys whose character is a control code, which the host sends no text for.
struct ControlKey {
    SDL_Keycode key = SDLK_UNKNOWN;
    uint8_t character = 0;
    uint8_t scan = 0;
};

constexpr std::array<ControlKey, 5> ControlKeys{{
    {SDLK_RETURN, 13, 28},
    {SDLK_KP_ENTER, 13, 28},
    {SDLK_ESCAPE, 27, 1},
    {SDLK_BACKSPACE, 8, 14},
    {SDLK_TAB, 9, 15},
}};

constexpr uint8_t ShiftTabScan = 15;
// With Ctrl: gives the captured pointer back (the title names it).
constexpr SDL_Keycode ReleaseKey = SDLK_F10;

// An Alt combination waits for the text event of the same key press: if the
// key typed a character of its own (AltGr on many layouts), the character is
// what the user meant; otherwise the Alt code is delivered.
struct PendingAlt {
    bool active = false;
    uint8_t scan = 0;        // 0: no Alt code for this key
    char32_t character = 0;  // what the key types unmodified
};

struct Input {
    bool closeWanted = false;
    bool captured = false;
    uint32_t buttonsHeld = 0;  // bit 0 left, bit 1 right, as the driver has them
    uint32_t swallowed = 0;    // SDL buttons whose press captured: their release is no event
    double restX = 0;          // motion not yet worth a driver unit
    double restY = 0;
    PendingAlt alt;
};

Input TheInput;

Modifier ModifierOf(uint16_t mod) {
    if ((mod & KMOD_ALT) != 0) return Modifier::Alt;
    if ((mod & KMOD_CTRL) != 0) return Modifier::Ctrl;
    if ((mod & KMOD_SHIFT) != 0) return Modifier::Shift;
    return Modifier::Plain;
}

bool DeliverExtended(SDL_Keycode key, uint16_t mod) {
    for (const auto& entry : ExtendedKeys) {
        if (entry.key != key) continue;
        if (entry.keypad && (mod & KMOD_NUM) != 0) return false;
        keyboard::PushExtended(keyboard::ModifiedScanCode(entry.scan, ModifierOf(mod)));
        return true;
    }
    return false;
}

bool DeliverControl(SDL_Keycode key, uint16_t mod) {
    if (key == SDLK_TAB && (mod & KMOD_SHIFT) != 0) {
        keyboard::PushExtended(ShiftTabScan);
        return true;
    }
    for (const auto& entry : ControlKeys) {
        if (entry.key != key) continue;
        keyboard::PushKey(entry.character, entry.scan);
        return true;
    }
    return false;
}

uint8_t AltCode(SDL_Keycode key) {
    return key > 0 && key < 128 ? keyboard::AltKeyScanCode(static_cast<char>(key)) : 0;
}

void FlushPendingAlt() {
    auto& alt = TheInput.alt;
    if (alt.active && alt.scan != 0) keyboard::PushExtended(alt.scan);
    alt = PendingAlt{};
}

void Capture(bool on) {
    auto& in = TheInput;
    if (on == in.captured) return;
    if (on && SDL_SetRelativeMouseMode(SDL_TRUE) != 0) return;
    if (!on) {
        SDL_SetRelativeMouseMode(SDL_FALSE);
        // A button held as the pointer leaves would stay down for the program.
        for (int index = 0; index < 2; ++index) {
            if ((in.buttonsHeld & (1u << index)) != 0) mouse::Release(index);
        }
        in.buttonsHeld = 0;
    }
    in.captured = on;
    in.restX = in.restY = 0;
    ShowCaptureInTitle(on);
}

void HandleKeyDown(const SDL_Keysym& keysym) {
    FlushPendingAlt();
    const SDL_Keycode key = keysym.sym;
    const uint16_t mod = keysym.mod;
    const bool alt = (mod & KMOD_ALT) != 0;
    if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
        ToggleFullScreen();
        return;
    }
    // The release key is never a key for the program, captured or not.
    if (key == ReleaseKey && (mod & KMOD_CTRL) != 0 && !alt) {
        Capture(false);
        return;
    }
    if (DeliverExtended(key, mod) || DeliverControl(key, mod)) return;
    if (alt) {
        TheInput.alt = {true, AltCode(key), key < 128 ? static_cast<char32_t>(key) : 0};
        return;
    }
    // Ctrl with a letter types its control code, as on the PC.
    if ((mod & KMOD_CTRL) != 0 && key >= 'a' && key <= 'z') {
        const auto letter = static_cast<uint8_t>(key);
        keyboard::PushKey(static_cast<uint8_t>(letter - 'a' + 1), keyboard::ScanCodeOf(letter));
    }
    // Anything else arrives as text.
}

// The next code point of UTF-8 text; false at the end. Malformed bytes are
// skipped.
bool NextCodePoint(const char*& text, char32_t& ch) {
    while (*text != '\0') {
        const auto lead = static_cast<uint8_t>(*text++);
        const int more = lead < 0x80    ? 0
                         : lead >= 0xF0 ? 3
                         : lead >= 0xE0 ? 2
                         : lead >= 0xC0 ? 1
                                        : -1;
        if (more < 0) continue;
        ch = more == 0 ? lead : lead & (0x3F >> more);
        int i = 0;
        for (; i < more && (static_cast<uint8_t>(*text) & 0xC0) == 0x80; ++i, ++text)
            ch = (ch << 6) | (static_cast<uint8_t>(*text) & 0x3F);
        if (i == more) return true;
    }
    return false;
}

bool IsKeysOwnCharacter(const char* text, char32_t character) {
    char32_t ch = 0;
    if (!NextCodePoint(text, ch) || *text != '\0') return false;
    return ch < 128 && std::tolower(static_cast<int>(ch)) == static_cast<int>(character);
}

// Characters with no code page 437 byte are dropped, and so are those that
// the code page shows in the control range: typing an arrow symbol must not
// act as Esc.
void HandleText(const char* text) {
    auto& alt = TheInput.alt;
    if (alt.active) {
        if (IsKeysOwnCharacter(text, alt.character)) {
            FlushPendingAlt();
            return;
        }
        alt = PendingAlt{};
    }
    char32_t ch = 0;
    while (NextCodePoint(text, ch)) {
        uint8_t byte = 0;
        if (UnicodeToCodePage437(ch, byte) && byte >= 32) keyboard::PushCharacter(byte);
    }
}

// Host pixels become driver units so that crossing the picture crosses the
// driver's whole range; fractions are kept for the next motion.
void HandleMotion(int dx, int dy) {
    const Area area = ShownArea();
    auto& in = TheInput;
    if (!in.captured || area.width <= 0 || area.height <= 0) return;
    in.restX += static_cast<double>(dx) * (mouse::MaxX() + 1) / area.width;
    in.restY += static_cast<double>(dy) * (mouse::MaxY() + 1) / area.height;
    const int unitsX = static_cast<int>(in.restX);
    const int unitsY = static_cast<int>(in.restY);
    in.restX -= unitsX;
    in.restY -= unitsY;
    if (unitsX != 0 || unitsY != 0) mouse::Move(unitsX, unitsY);
}

void HandleButton(uint8_t button, bool down) {
    auto& in = TheInput;
    const uint32_t bit = button < 32 ? 1u << button : 0;
    if (!down && (in.swallowed & bit) != 0) {
        in.swallowed &= ~bit;
        return;
    }
    if (!in.captured) {
        if (down) {
            Capture(true);
            in.swallowed |= bit;
        }
        return;
    }
    const int index = button == SDL_BUTTON_LEFT ? 0 : button == SDL_BUTTON_RIGHT ? 1 : -1;
    if (index < 0) return;
    auto& held = in.buttonsHeld;
    if (down) {
        held |= 1u << index;
        mouse::Press(index);
    } else {
        held &= ~(1u << index);
        mouse::Release(index);
    }
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Capture(false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            TheInput.closeWanted = true;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            RequestRepaint();
            break;
        default:
            break;
    }
}

}  // namespace

void ResetInput() {
    TheInput = Input{};
    SDL_StartTextInput();
}

void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            TheInput.closeWanted = true;
            break;
        case SDL_KEYDOWN:
            HandleKeyDown(event.key.keysym);
            break;
        case SDL_TEXTINPUT:
            HandleText(event.text.text);
            break;
        case SDL_MOUSEMOTION:
            HandleMotion(event.motion.xrel, event.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            HandleButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_WINDOWEVENT:
            HandleWindowEvent(event.window);
            break;
        case SDL_SYSWMEVENT:
            HandleSystemEvent(event.syswm.msg);
            break;
        default:
            break;
    }
}

void AfterEvents() {
    FlushPendingAlt();
}

bool CloseWanted() {
    return TheInput.closeWanted || WindowGone();
}

}  // namespace platform::window
