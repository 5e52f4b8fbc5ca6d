// The picture viewer: scrolling by keys and by dragging, brightness, the
// preview in the colours the PaintJet prints, and the way into the full view.
#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "machine/dos.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/video.h"
#include "picture/display_effects.h"
#include "picture/full_view.h"
#include "picture/picture.h"
#include "textui/textui.h"

namespace picture {
namespace {

namespace keyboard = platform::keyboard;
namespace video = platform::video;

// The state of one call of the viewer; a new call starts at the top left with
// the normal colours.
struct ViewerState {
    uint16_t topRow = 0;      // 256 colours: the first picture row on the screen
    uint16_t leftColumn = 0;  // 256 colours: the first picture column on the screen
    int16_t startRow = 0;     // 16 colours: the first row of video memory shown
    bool previewShown = false;
    const PaletteTable* preview = nullptr;  // computed from the current Palette, or null
    // The SetPalette kind of the path, set with the first preview.
    PaletteKind pathPalette = PaletteKind::AllRegisters;
};

ViewerState Viewer;

constexpr uint16_t ScrollStep = 4;
// A drag scrolls while the pointer is more than DeadBox driver units from the
// point it is put at before each drag.
constexpr int16_t MouseCentreX = 160;
constexpr int16_t MouseCentreY = 100;
constexpr int16_t DeadBox = 4;
constexpr uint16_t LeftButtonOnly = 1;
constexpr int LeftButton = 0;
constexpr int RightButton = 1;
// What a left click reads as: a key with no meaning here.
constexpr uint8_t LeftClickKey = '@';
// Opens the full view of the picture on the screen; the VGA keeps it meanwhile.
constexpr uint8_t FullViewKey = 'F';

using video::PlanarRowBytes;
using video::PlanarRowsHeld;
constexpr int16_t PlanarScreenRows = 480;

// ---- The 256-colour path: the picture redrawn from the pages ----------------

void Redraw() {
    DisplayPicture(DisplayKind::Scrolled, Viewer.topRow, Viewer.leftColumn);
}

bool CanScrollUp() {
    return Viewer.topRow > 0;
}

bool CanScrollDown() {
    const int bottom = Viewer.topRow + ScreenHeight;
    return bottom < RowCapacity && bottom < PictureInfo.Height;
}

bool CanScrollLeft() {
    return Viewer.leftColumn > 0;
}

// The pages hold 640 columns a row; a picture wider than that scrolls only to
// its column 639, or the next rows would show at its right.
bool CanScrollRight() {
    const int width = std::min<int>(PictureInfo.Width, WideRowBytes);
    return width > ScreenWidth && Viewer.leftColumn < width - ScreenWidth;
}

// ---- The 16-colour path: the display start moved over video memory --------

// The row at which Down stops: the picture's row Height - 479 at the top of
// the 480-row screen, as far as video memory holds rows.
int16_t PlanarScrollLimit() {
    const int rows = std::min<int>(PictureInfo.Height, PlanarRowsHeld - 1);
    return int16_t(rows - (PlanarScreenRows - 1));
}

// A key typed while the screen scrolls is read at once: the extended key
// `stopScan` stops the scrolling, any other key is thrown away.
bool StopKeyPressed(uint8_t stopScan) {
    if (!keyboard::KeyWaiting()) return false;
    if (keyboard::ReadKey() != textui::KeyExtended) return false;
    return keyboard::ReadKey() == stopScan;
}

// One row per screen refresh (SetStartAddress waits for the retrace) towards
// `limit`, until it is reached or the opposite arrow is pressed.
void ScrollPlanar(int16_t step, int16_t limit, uint8_t stopScan) {
    const auto room = [&] { return step < 0 ? Viewer.startRow > limit : Viewer.startRow < limit; };
    if (!room()) return;
    do {
        Viewer.startRow = int16_t(Viewer.startRow + step);
        SetStartAddress(uint16_t(PlanarRowBytes * Viewer.startRow));
    } while (room() && !StopKeyPressed(stopScan));
}

// ---- Keys ----------------------------------------------------------------

void ScrollUp() {
    if (!Uses256Colours) {
        ScrollPlanar(-1, 0, keyboard::ScanDown);
    } else if (CanScrollUp()) {
        Viewer.topRow -= ScrollStep;
        Redraw();
    }
}

void ScrollDown() {
    if (!Uses256Colours) {
        ScrollPlanar(1, PlanarScrollLimit(), keyboard::ScanUp);
    } else if (CanScrollDown()) {
        Viewer.topRow += ScrollStep;
        Redraw();
    }
}

// Left and Right have no direction on the 16-colour path.
void ScrollLeft() {
    if (Uses256Colours && CanScrollLeft()) {
        Viewer.leftColumn -= ScrollStep;
        Redraw();
    }
}

void ScrollRight() {
    if (Uses256Colours && CanScrollRight()) {
        Viewer.leftColumn += ScrollStep;
        Redraw();
    }
}

// A brightness key loads the changed Palette; a preview shown stays flagged
// as shown, so the next P only puts the normal colours back.
void Brighter() {
    ChangeBrightness(2);
    Viewer.preview = nullptr;
}

void Darker() {
    ChangeBrightness(-2);
    Viewer.preview = nullptr;
}

void RestoreColours() {
    ChangeBrightness(0);
    Viewer.preview = nullptr;
}

// The matching takes a while on the 256-colour path, so it runs under a box on
// the text screen that was saved before the picture was shown; the picture is
// put back afterwards.
void PreparePreview() {
    if (!Uses256Colours) {
        TranslatePaletteToPaintJet();
        Viewer.preview = &PreviewPalette;
        Viewer.pathPalette = SixteenColourPalette();
        return;
    }
    SetVideoMode(video::ModeText);
    textui::SetCursor(false);
    textui::PopScreen();
    textui::PushScreen();  // the saved screen stays saved for the caller
    textui::SetColors(15, 4, 0);
    textui::MessageBox(24, 10, "\\Translating Palette to Paint Jet\\", false);
    TranslatePaletteToPaintJet();
    Viewer.preview = &PreviewPalette;
    SetVideoMode(video::Mode320x200);
    SetPalette(Palette, PaletteKind::AllRegisters);
    Redraw();
    Viewer.pathPalette = PaletteKind::AllRegisters;
}

void TogglePreview() {
    if (Viewer.previewShown) {
        SetPalette(Palette, Viewer.pathPalette);
        Viewer.previewShown = false;
        return;
    }
    if (Viewer.preview == nullptr) PreparePreview();
    SetPalette(*Viewer.preview, Viewer.pathPalette);
    Viewer.previewShown = true;
}

struct KeyAction {
    uint8_t key = 0;
    void (*action)() = nullptr;
};

constexpr std::array<KeyAction, 4> ScanActions{{
    {keyboard::ScanUp, ScrollUp},
    {keyboard::ScanDown, ScrollDown},
    {keyboard::ScanLeft, ScrollLeft},
    {keyboard::ScanRight, ScrollRight},
}};

// Keys arrive upper-cased, so c and p act as C and P.
constexpr std::array<KeyAction, 4> CharacterActions{{
    {'+', Brighter},
    {'-', Darker},
    {'C', RestoreColours},
    {'P', TogglePreview},
}};

void RunKey(std::span<const KeyAction> actions, uint8_t key) {
    for (const KeyAction& entry : actions) {
        if (entry.key == key) entry.action();
    }
}

// ---- The mouse -----------------------------------------------------------

// While the left button alone is held, the picture scrolls one step per pass
// in up to two directions, by where the pointer stands outside the dead box;
// the pointer is not put back during the drag. The screen is redrawn only
// when it moved: a redraw of the same position would change nothing, and a
// drag held still then waits on the mouse like any input loop.
void DragScroll() {
    const textui::MouseStateRecord& mouse = textui::MouseState;
    textui::SetMousePosition(MouseCentreX, MouseCentreY);
    textui::ReadMouse();
    while (mouse.buttons == LeftButtonOnly) {
        textui::ReadMouse();
        const uint16_t top = Viewer.topRow;
        const uint16_t left = Viewer.leftColumn;
        if (mouse.y < MouseCentreY - DeadBox && CanScrollUp()) Viewer.topRow -= ScrollStep;
        if (mouse.y > MouseCentreY + DeadBox && CanScrollDown()) Viewer.topRow += ScrollStep;
        if (mouse.x < MouseCentreX - DeadBox && CanScrollLeft()) Viewer.leftColumn -= ScrollStep;
        if (mouse.x > MouseCentreX + DeadBox && CanScrollRight()) Viewer.leftColumn += ScrollStep;
        if (Viewer.topRow != top || Viewer.leftColumn != left) Redraw();
    }
}

// One pass of WaitKeyOrMouse(false, '@', Esc) without its opening discard of
// the presses made before it: the viewer asks pass after pass, and a press
// made between two passes must count, or about half the right clicks would
// be lost. Within a pass the right button wins, and a click wins over a key.
uint8_t PollKeyOrMouse() {
    uint8_t key = textui::NoInput;
    if (keyboard::KeyWaiting()) key = keyboard::ReadKey();
    uint8_t click = textui::NoInput;
    if (textui::MouseState.present) {
        textui::MousePresses(LeftButton);
        if (textui::MouseState.count != 0) click = LeftClickKey;
        textui::MousePresses(RightButton);
        if (textui::MouseState.count != 0) click = textui::KeyEsc;
    }
    if (click == textui::NoInput) return key;
    // The key is lost whole: an extended key's scan code too, which the next
    // pass would otherwise take for a character (Down's 80 for P).
    if (key == textui::KeyExtended) keyboard::ReadKey();
    return click;
}

}  // namespace

int ViewPicture(int position, PictureListView list) {
    Viewer = {};
    // Presses made before the picture was shown do not count.
    textui::MousePresses(LeftButton);
    textui::MousePresses(RightButton);
    for (;;) {
        if (Uses256Colours && textui::MouseState.present) DragScroll();
        const uint8_t ch = textui::UpCase(PollKeyOrMouse());
        if (ch == textui::KeyEsc || ch == textui::KeySpace) return position;
        if (ch == FullViewKey) {
            const std::string realName(platform::dos::RealFileName(PictureFileName.View()));
            const int last = RunFullView(list, position, realName).position;
            if (last != position) return last;
        } else if (ch == textui::KeyExtended) {
            RunKey(ScanActions, keyboard::ReadKey());
        } else {
            RunKey(CharacterActions, ch);
        }
    }
}

// Components stop one by one at the ends of the range (62 stays 62 under +2),
// so repeated steps shift the hue of colours near white or black; step 0
// always returns to the exact colours.
void ChangeBrightness(int16_t step) {
    if (step == 0) {
        Palette = SavedPalette;
    } else {
        const int count = 3 * std::min<int>(PictureInfo.ColourCount, PaletteBytes / 3);
        for (int i = 0; i < count; ++i) {
            const int moved = Palette[i] + step;
            if (moved >= 0 && moved <= 63) Palette[i] = uint8_t(moved);
        }
    }
    SetPalette(Palette, Uses256Colours ? PaletteKind::AllRegisters : SixteenColourPalette());
}

}  // namespace picture
