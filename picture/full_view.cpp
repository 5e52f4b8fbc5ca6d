// The full view's loop: the picture shown through the host picture channel,
// its frames composed as they fall due on the machine's clock, and between
// them the program asleep in the keyboard's wait for input, so that an
// animation costs the host only its frames.
#include "picture/full_view.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <string>

#include "machine/display.h"
#include "machine/dos.h"
#include "machine/host_picture.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/mouse.h"
#include "textui/textui.h"

namespace picture {
namespace {

namespace keyboard = platform::keyboard;
namespace channel = platform::host_picture;
using platform::Zoom;

constexpr uint64_t OverlayMicros = 2'000'000;
constexpr int LeftButton = 0;
constexpr int RightButton = 1;
// An arrow moves the view by an eighth of it, at least this many of its pixels.
constexpr int PanFraction = 8;
constexpr int MinimumPan = 16;
// Where the view's size is not known, a view pixel counts as one mouse unit
// and an arrow moves this many.
constexpr int UnknownViewPan = 64;

enum class Outcome : uint8_t { Stay, Leave };

uint64_t NowMs() {
    return platform::ClockMicros() / 1000;
}

FullPicture& Shown(FullView& view) {
    return view.pictures[view.shown];
}

// The slot a picture is loaded into: the one not shown.
int Spare(const FullView& view) {
    return view.showing ? 1 - view.shown : view.shown;
}

// The real file name of picture `position` of the list; empty when it is gone.
std::string ListedName(PictureListView list, int position) {
    if (position < 1 || position >= int(list.size())) return {};
    std::string_view name = list[std::size_t(position)].View();
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return std::string(platform::dos::RealFileName(std::string(name) + ".GIF"));
}

// ---- The overlay ------------------------------------------------------------

// Fit names no factor: the view's size, and so the factor, is the frontend's.
std::string ZoomText() {
    const Zoom zoom = platform::TheMachine.hostPicture.zoom;
    if (zoom == Zoom::Fit) return "fit";
    return std::to_string(platform::ZoomFactors[int(zoom)] * 100) + "%";
}

std::string FrameText(const FullView& view) {
    const FullPicture& picture = view.pictures[view.shown];
    const uint32_t count = picture.timeline.frameCount;
    if (count == 1) return "";
    std::string text = "  frame " + std::to_string(picture.frame + 1) + "/" +
                       (count == 0 ? std::string("?") : std::to_string(count));
    return view.clock.paused ? text + " paused" : text;
}

// The name, the size, the frame and the zoom, for two seconds from now (or,
// with `keepEnd`, until the overlay shown ends).
void ShowOverlay(const FullView& view, bool keepEnd = false) {
    const platform::HostPicture& shown = platform::TheMachine.hostPicture;
    if (keepEnd && !channel::OverlayShown(shown, platform::ClockMicros())) return;
    std::string text = platform::dos::CodePage437Form(view.name, false);
    if (!view.boxShown) {
        const FullPicture& picture = view.pictures[view.shown];
        text += "  " + std::to_string(picture.width) + "x" + std::to_string(picture.height);
        text += FrameText(view);
    }
    text += "  " + ZoomText();
    channel::SetOverlay(text,
                        keepEnd ? shown.overlayUntil : platform::ClockMicros() + OverlayMicros);
}

// ---- The box that stands in for a refused picture ----------------------------

constexpr uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | 0xFF000000u;
}
// White on red, as the program's own error boxes.
constexpr uint32_t BoxText = Rgba(255, 255, 255);
constexpr uint32_t BoxBack = Rgba(170, 0, 0);
constexpr int CellWidth = 8;
constexpr int CellHeight = 16;
constexpr int BoxLines = 7;

void PutCell(FullView& view, int column, int row, uint8_t character) {
    const uint8_t* glyph = &platform::Font8x16[character * CellHeight];
    for (int y = 0; y < CellHeight; ++y) {
        uint32_t* out =
            &view.box[std::size_t(row * CellHeight + y) * view.boxWidth + column * CellWidth];
        for (int x = 0; x < CellWidth; ++x) out[x] = (glyph[y] & (0x80 >> x)) ? BoxText : BoxBack;
    }
}

// A double frame round the lines, centred, one blank at each side.
void DrawBox(FullView& view, const std::array<std::string, BoxLines>& lines) {
    std::size_t longest = 0;
    for (const auto& line : lines) longest = std::max(longest, line.size());
    const int columns = int(longest) + 4, rows = BoxLines + 2;
    view.boxWidth = columns * CellWidth;
    view.boxHeight = rows * CellHeight;
    view.box.assign(std::size_t(view.boxWidth) * view.boxHeight, BoxBack);
    const auto& frame = textui::BoxChars[2];
    for (int column = 1; column < columns - 1; ++column) {
        PutCell(view, column, 0, frame[1]);
        PutCell(view, column, rows - 1, frame[1]);
    }
    for (int row = 1; row < rows - 1; ++row) {
        PutCell(view, 0, row, frame[3]);
        PutCell(view, columns - 1, row, frame[3]);
    }
    PutCell(view, 0, 0, frame[0]);
    PutCell(view, columns - 1, 0, frame[2]);
    PutCell(view, 0, rows - 1, frame[4]);
    PutCell(view, columns - 1, rows - 1, frame[5]);
    for (int row = 0; row < BoxLines; ++row) {
        const std::string& line = lines[row];
        const int left = 2 + int(longest - line.size()) / 2;
        for (std::size_t i = 0; i < line.size(); ++i)
            PutCell(view, left + int(i), row + 1, static_cast<uint8_t>(line[i]));
    }
}

void DrawRefusal(FullView& view) {
    constexpr std::size_t NameRoom = textui::MessageLineLength;
    std::string name = platform::dos::CodePage437Form(view.name, false).substr(0, NameRoom);
    DrawBox(view,
            {"SORRY", "", name, "is too large for the full view:",
             "more than " + std::to_string(MaxCanvasSide) + " x " + std::to_string(MaxCanvasSide) +
                 " pixels or " + std::to_string(MaxCanvasBytes >> 20) + " MiB",
             "", "Press Esc"});
}

// ---- What the channel shows ----------------------------------------------------

// The box twice its size where the view holds it so, else fitted.
void ShowBox(FullView& view) {
    const auto* pixels = reinterpret_cast<const uint8_t*>(view.box.data());
    channel::SetCanvas(pixels, view.boxWidth, view.boxHeight);
    const auto& shown = platform::TheMachine.hostPicture;
    const bool twice =
        shown.viewWidth >= 2 * view.boxWidth && shown.viewHeight >= 2 * view.boxHeight;
    channel::SetView(twice ? Zoom::Percent200 : Zoom::Fit, view.boxWidth / 2.0,
                     view.boxHeight / 2.0);
}

void ShowPicture(FullView& view) {
    const FullPicture& picture = Shown(view);
    const auto* pixels = CanvasBytes(picture).data();
    channel::SetCanvas(pixels, int(picture.width), int(picture.height));
    channel::SetView(Zoom::Fit, picture.width / 2.0, picture.height / 2.0);
}

void Present(FullView& view) {
    if (view.boxShown) {
        ShowBox(view);
    } else {
        ShowPicture(view);
    }
    channel::SetTitle(view.name);
    channel::Show(true);
    view.showing = true;
    ShowOverlay(view);
}

// Composes the frame due now, when it is not on the canvas yet.
void Tick(FullView& view) {
    if (!view.showing || view.boxShown) return;
    if (!ShowDueFrame(Shown(view), PlayTime(view.clock, NowMs()))) return;
    channel::CanvasChanged();
    ShowOverlay(view, true);
}

// When the next frame falls due, on the machine's clock.
uint64_t NextWake(FullView& view) {
    if (!view.showing || view.boxShown || view.clock.paused) return keyboard::NoDeadline;
    const uint64_t due = NextFrameDueMs(Shown(view));
    if (due == Never) return keyboard::NoDeadline;
    return (view.clock.startMs + due) * 1000;
}

// A key, or `leftKey` or `rightKey` for a press of that button; NoInput when
// neither came. The right button wins, and a click wins over a key, whose
// scan code then goes with it.
uint8_t PollKeyOrClick(uint8_t leftKey, uint8_t rightKey) {
    uint8_t key = keyboard::KeyWaiting() ? keyboard::ReadKey() : textui::NoInput;
    uint8_t click = textui::NoInput;
    if (textui::MouseState.present) {
        textui::MousePresses(LeftButton);
        if (textui::MouseState.count != 0) click = leftKey;
        textui::MousePresses(RightButton);
        if (textui::MouseState.count != 0) click = rightKey;
    }
    if (click == textui::NoInput) return key;
    if (key == textui::KeyExtended) keyboard::ReadKey();
    return click;
}

// Waits for any key or click, reading it whole.
void WaitForDismissal(FullView& view) {
    for (;;) {
        const uint8_t key = PollKeyOrClick(textui::KeyEsc, textui::KeyEsc);
        if (key == textui::KeyExtended) keyboard::ReadKey();
        if (key != textui::NoInput) return;
        keyboard::WaitForInput(NextWake(view));
    }
}

// ---- Keys ----------------------------------------------------------------------

Outcome Leave(FullView&) {
    return Outcome::Leave;
}

Outcome TogglePause(FullView& view) {
    SetPaused(view.clock, !view.clock.paused, NowMs());
    ShowOverlay(view);
    return Outcome::Stay;
}

Outcome NextFrame(FullView& view) {
    if (view.boxShown || !StepFrame(Shown(view), view.clock)) return Outcome::Stay;
    channel::CanvasChanged();
    ShowOverlay(view);
    return Outcome::Stay;
}

void SetZoom(FullView& view, Zoom zoom) {
    const auto& shown = platform::TheMachine.hostPicture;
    if (zoom == shown.zoom) return;
    channel::SetView(zoom, shown.centreX, shown.centreY);
    ShowOverlay(view);
}

Outcome ZoomIn(FullView& view) {
    const int zoom = int(platform::TheMachine.hostPicture.zoom);
    SetZoom(view, Zoom(std::min(zoom + 1, platform::ZoomSteps - 1)));
    return Outcome::Stay;
}

Outcome ZoomOut(FullView& view) {
    const int zoom = int(platform::TheMachine.hostPicture.zoom);
    SetZoom(view, Zoom(std::max(zoom - 1, 0)));
    return Outcome::Stay;
}

Outcome ZoomActual(FullView& view) {
    SetZoom(view, Zoom::Percent100);
    return Outcome::Stay;
}

Outcome ZoomFit(FullView& view) {
    SetZoom(view, Zoom::Fit);
    return Outcome::Stay;
}

// Moves the view by (dx, dy) of its pixels over the picture.
void Pan(double dx, double dy) {
    const auto& shown = platform::TheMachine.hostPicture;
    if (shown.zoom == Zoom::Fit) return;
    const double scale = channel::Scale(shown, shown.viewWidth, shown.viewHeight);
    channel::SetView(shown.zoom, shown.centreX + dx / scale, shown.centreY + dy / scale);
}

int PanStep(int viewSide) {
    return viewSide <= 0 ? UnknownViewPan : std::max(viewSide / PanFraction, MinimumPan);
}

Outcome PanUp(FullView&) {
    Pan(0, -PanStep(platform::TheMachine.hostPicture.viewHeight));
    return Outcome::Stay;
}

Outcome PanDown(FullView&) {
    Pan(0, PanStep(platform::TheMachine.hostPicture.viewHeight));
    return Outcome::Stay;
}

Outcome PanLeft(FullView&) {
    Pan(-PanStep(platform::TheMachine.hostPicture.viewWidth), 0);
    return Outcome::Stay;
}

Outcome PanRight(FullView&) {
    Pan(PanStep(platform::TheMachine.hostPicture.viewWidth), 0);
    return Outcome::Stay;
}

// The next picture of the list in `direction` that can be shown; a refused
// one shows its box until a key or a click, and the search goes on past it.
void Browse(FullView& view, int direction) {
    if (view.position == 0) return;
    const int before = view.shown;
    const std::string name = view.name;
    const int position = view.position;
    const PlayClock clock = view.clock;
    for (int p = view.position + direction; p >= 1 && p < int(view.list.size()); p += direction) {
        const FullViewLoad load = LoadFullView(view, p);
        if (load == FullViewLoad::Failed) continue;
        ShowLoadedFullView(view);
        if (load == FullViewLoad::Loaded) return;
        WaitForDismissal(view);
    }
    if (!view.boxShown) return;
    // Nothing further could be shown: the picture shown before comes back.
    view.shown = before;
    view.name = name;
    view.position = position;
    view.clock = clock;
    view.boxShown = false;
    Present(view);
}

Outcome NextPicture(FullView& view) {
    Browse(view, 1);
    return Outcome::Stay;
}

Outcome PreviousPicture(FullView& view) {
    Browse(view, -1);
    return Outcome::Stay;
}

struct FullKey {
    uint8_t key = 0;
    Outcome (*action)(FullView&) = nullptr;
};

// Keys arrive upper-cased, so f acts as F.
constexpr std::array<FullKey, 8> CharacterKeys{{
    {'F', Leave},
    {textui::KeyEsc, Leave},
    {textui::KeySpace, TogglePause},
    {'.', NextFrame},
    {'+', ZoomIn},
    {'-', ZoomOut},
    {'1', ZoomActual},
    {'0', ZoomFit},
}};

constexpr std::array<FullKey, 6> ScanKeys{{
    {keyboard::ScanUp, PanUp},
    {keyboard::ScanDown, PanDown},
    {keyboard::ScanLeft, PanLeft},
    {keyboard::ScanRight, PanRight},
    {keyboard::ScanPageDown, NextPicture},
    {keyboard::ScanPageUp, PreviousPicture},
}};

Outcome RunKey(std::span<const FullKey> keys, uint8_t key, FullView& view) {
    for (const FullKey& entry : keys) {
        if (entry.key == key) return entry.action(view);
    }
    return Outcome::Stay;
}

Outcome HandleKeys(FullView& view) {
    while (keyboard::KeyWaiting()) {
        const uint8_t ch = textui::UpCase(keyboard::ReadKey());
        const Outcome outcome = ch == textui::KeyExtended
                                    ? RunKey(ScanKeys, keyboard::ReadKey(), view)
                                    : RunKey(CharacterKeys, ch, view);
        if (outcome == Outcome::Leave) return outcome;
    }
    return Outcome::Stay;
}

// ---- The mouse ----------------------------------------------------------------

// While the left button is held the picture follows the pointer: the pointer
// is put back to the middle of the driver's range after each motion, which
// becomes view pixels over the range the frontend maps onto the view.
void Drag(FullView& view) {
    const textui::MouseStateRecord& mouse = textui::MouseState;
    const int unitsX = platform::mouse::MaxX() + 1, unitsY = platform::mouse::MaxY() + 1;
    const int16_t middleX = int16_t(unitsX / 2), middleY = int16_t(unitsY / 2);
    textui::ReadMouse();
    if ((mouse.buttons & 1) == 0) {
        view.dragging = false;
        return;
    }
    if (view.dragging && (mouse.x != middleX || mouse.y != middleY)) {
        const auto& shown = platform::TheMachine.hostPicture;
        const double perUnitX = shown.viewWidth > 0 ? double(shown.viewWidth) / unitsX : 1;
        const double perUnitY = shown.viewHeight > 0 ? double(shown.viewHeight) / unitsY : 1;
        Pan(-(mouse.x - middleX) * perUnitX, -(mouse.y - middleY) * perUnitY);
    }
    if (!view.dragging || mouse.x != middleX || mouse.y != middleY)
        textui::SetMousePosition(middleX, middleY);
    view.dragging = true;
}

// A right click leaves; a left press only begins a drag.
Outcome HandleMouse(FullView& view) {
    if (!textui::MouseState.present) return Outcome::Stay;
    textui::MousePresses(RightButton);
    if (textui::MouseState.count != 0) return Outcome::Leave;
    textui::MousePresses(LeftButton);
    Drag(view);
    return Outcome::Stay;
}

}  // namespace

FullViewLoad LoadFullView(FullView& view, int position, std::string_view realName) {
    const int slot = Spare(view);
    view.nextPosition = position;
    view.nextName = realName.empty() ? ListedName(view.list, position) : std::string(realName);
    view.loaded = FullViewLoad::Failed;
    if (view.nextName.empty()) return view.loaded;
    FullPicture& picture = view.pictures[slot];
    const FullOpen opened = OpenFullPicture(picture, std::filesystem::path(view.nextName));
    if (opened == FullOpen::TooLarge) {
        view.loaded = FullViewLoad::Refused;
    } else if (opened == FullOpen::Opened && DecodeNextFrame(picture) == FullFrame::Composed) {
        view.loaded = FullViewLoad::Loaded;
    }
    return view.loaded;
}

void ShowLoadedFullView(FullView& view) {
    if (view.loaded == FullViewLoad::Failed) return;
    view.position = view.nextPosition;
    view.name = view.nextName;
    view.boxShown = view.loaded == FullViewLoad::Refused;
    if (view.boxShown) {
        DrawRefusal(view);
    } else {
        // The picture shown before is freed; the one loaded takes its place.
        const int slot = Spare(view);
        if (view.showing) view.pictures[view.shown] = FullPicture{};
        view.shown = slot;
    }
    view.loaded = FullViewLoad::Failed;
    view.dragging = false;
    StartClock(view.clock, NowMs());
    Present(view);
}

void PlayFullView(FullView& view, uint64_t deadlineMicros) {
    for (;;) {
        Tick(view);
        if (keyboard::KeyWaiting() || platform::ClockMicros() >= deadlineMicros) return;
        keyboard::WaitForInput(std::min(deadlineMicros, NextWake(view)));
    }
}

uint8_t PlayUntilKeyOrClick(FullView& view, uint8_t leftKey, uint8_t rightKey) {
    textui::MousePresses(LeftButton);
    textui::MousePresses(RightButton);
    for (;;) {
        Tick(view);
        const uint8_t key = PollKeyOrClick(leftKey, rightKey);
        if (key != textui::NoInput) return key;
        keyboard::WaitForInput(NextWake(view));
    }
}

int BrowseFullView(FullView& view) {
    // Presses made before the full view was shown do not count.
    textui::MousePresses(LeftButton);
    textui::MousePresses(RightButton);
    view.dragging = false;
    for (;;) {
        Tick(view);
        if (HandleKeys(view) == Outcome::Leave || HandleMouse(view) == Outcome::Leave)
            return view.position;
        keyboard::WaitForInput(NextWake(view));
    }
}

void CloseFullView(FullView& view) {
    channel::Reset();
    view.pictures = {};
    view.box = {};
    view.showing = view.boxShown = false;
}

FullViewEnd RunFullView(PictureListView list, int position, std::string_view realName) {
    FullView view;
    view.list = list;
    const FullViewLoad load = LoadFullView(view, position, realName);
    if (load == FullViewLoad::Failed) return {false, position};
    ShowLoadedFullView(view);
    FullViewEnd end{true, position};
    if (load == FullViewLoad::Refused) {
        WaitForDismissal(view);
    } else {
        end.position = BrowseFullView(view);
    }
    CloseFullView(view);
    return end;
}

}  // namespace picture
