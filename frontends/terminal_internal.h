// The parts of the terminal frontend: what the terminal can do, from its
// terminfo entry (terminal_caps.cpp, the only file that sees terminfo); the
// text screen in its cells (terminal_screen.cpp); pictures drawn with chafa
// (terminal_pictures.cpp); the full view over the whole terminal
// (terminal_full_view.cpp); bytes from the terminal turned into keys and mouse
// motion (terminal_input.cpp); and the loop, the signals and the terminal's
// modes (terminal.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::terminal {

using Clock = std::chrono::steady_clock;

// ---- terminal_caps.cpp ------------------------------------------------------

// A key sequence of the terminfo entry and the BIOS code it stands for.
struct KeySequence {
    std::string bytes;
    uint8_t character = 0;
    uint8_t scan = 0;
};

struct Capabilities {
    std::string enterScreen;  // alternate screen, keypad transmit mode
    std::string leaveScreen;
    std::string clear;
    std::string plain;  // all attributes off
    std::string blink;
    std::string bold;
    std::string reverse;
    std::string hideCursor;
    std::string showCursor;
    std::string resetCursorShape;  // empty when the shape cannot be set
    int colours = 8;
    std::vector<KeySequence> keys;
};

extern Capabilities Caps;

// Reads the terminfo entry of TERM. False, with a message, when there is none
// or it cannot address the cursor.
bool LoadCapabilities(std::string& error);
// Sequences with parameters, appended to `out`.
void AppendMoveTo(std::string& out, int row, int column);  // 0-based
void AppendForeground(std::string& out, int ansiColour);
void AppendBackground(std::string& out, int ansiColour);
// DECSCUSR style: 1 blinking block, 3 blinking underline.
void AppendCursorShape(std::string& out, int shape);

// ---- terminal.cpp -----------------------------------------------------------

// Everything drawn goes into this buffer and reaches the terminal in one write.
extern std::string Out;
void FlushOutput();
// Size of the terminal in cells and, when it tells, in pixels.
struct TerminalSize {
    int width = 80;  // cells
    int height = 24;
    int pixelWidth = 0;  // 0 when the terminal does not tell
    int pixelHeight = 0;
};
TerminalSize CurrentSize();
// Bytes from the terminal, waiting up to `timeout` for the first; false when
// none came.
bool ReadInput(std::string& bytes, std::chrono::milliseconds timeout);

// ---- terminal_screen.cpp ----------------------------------------------------

// Where the machine's screen lies in the terminal, in cells.
struct CellArea {
    int column = 0;
    int row = 0;
    int width = 0;
    int height = 0;
};

void StartFrames(bool trueColour);
// Draws what changed when a frame's time has passed since the last one.
void PresentIfDue(Clock::time_point now);
// Everything is drawn afresh at the next frame (resize, resume).
void RequestRepaint();
// The area mouse motion is scaled over: the text screen, or the picture.
CellArea MouseArea();

// ---- terminal_pictures.cpp --------------------------------------------------

enum class PictureForm { Symbols, Sixel, Kitty, Iterm };

// Decides the form from the setting and, for `auto`, the terminal's answers to
// the kitty graphics query and the primary device attributes. Bytes that came
// meanwhile and are no answer are left in `early` for the keyboard.
PictureForm DetectPictureForm(std::string& early);
void StartPictures(PictureForm form, bool trueColour);
void StopPictures();
// Draws the display's current picture into Out, scaled to the terminal with
// the 4:3 shape of the screen; returns the cells it covers.
CellArea DrawPicture(const TerminalSize& size);
// Removes images the terminal keeps apart from its cells (kitty).
void ErasePictures(std::string& out);
// The size of a cell in pixels: as the terminal tells, else assumed.
void CellPixels(const TerminalSize& size, int& width, int& height);
// The form chosen at the start.
PictureForm ShownPictureForm();
// Draws `width` x `height` RGBA pixels (not premultiplied, `stride` bytes a
// row) into Out, stretched over the cells of `area`, transparency blended
// with dark grey.
void DrawRgba(const uint8_t* pixels, int width, int height, int stride, const CellArea& area,
              const TerminalSize& size);
// Sets the background of the cells written next to the dark grey around pictures.
void AppendDarkGrey(std::string& out);

// ---- terminal_full_view.cpp -------------------------------------------------

// Whether the full view (TheMachine.hostPicture) shows something new in a
// terminal of this size at `nowMicros` on the machine's clock.
bool FullViewChanged(const TerminalSize& size, uint64_t nowMicros);
// Draws the full view into Out over the whole terminal: everything when
// `everything` or the view changed, else only the picture's cells. Tells the
// channel the view's size.
void DrawFullView(const TerminalSize& size, uint64_t nowMicros, bool everything);
// The terminal's title in the full view: KAVELO and the file's name.
std::string FullViewTitle();

// ---- terminal_input.cpp -----------------------------------------------------

void ResetInput();
// Turns bytes from the terminal into keys and mouse events; an incomplete
// sequence at the end waits for more, up to the Esc delay.
void HandleInput(std::string_view bytes, Clock::time_point now);
// Delivers an Esc (or a pending prefix) whose sequence did not go on in time.
void ExpireInput(Clock::time_point now);

}  // namespace platform::terminal
