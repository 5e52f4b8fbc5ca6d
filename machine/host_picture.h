// The host picture channel: beside the VGA, a picture in the host's own terms
// that the program hands the frontend to show instead of the VGA and text
// screen (the full view). The picture is an RGBA canvas of any size in its
// own colours; the program also says how to look at it (zoom, the point at
// the centre of the view) and gives a one-line overlay to show for a while.
//
// The program writes the channel through the functions below; frontends only
// read TheMachine.hostPicture to present it, and tell the channel the size of
// the area they show it in. `changes` counts every change, so a frontend can
// tell whether a new frame is needed; `generation` counts changes of the
// canvas's pixels alone, so a frontend may keep what it derived from them
// (a reduced copy) while only the view moves.
//
// How a frontend lays the canvas out (Scale and TopLeft below): at Fit the
// whole canvas, reduced to fit the view but never enlarged, centred; at a
// zoom, canvas pixel (centreX, centreY) at the middle of the view, except
// that a side of the canvas smaller than the view is centred on it. Where the
// canvas is transparent, a frontend shows a checkerboard through it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace platform {

enum class Zoom : uint8_t { Fit, Percent100, Percent200, Percent400, Percent800 };
constexpr int ZoomSteps = 5;
// Canvas pixels are shown this many view pixels wide at each zoom (0: Fit).
constexpr std::array<int, ZoomSteps> ZoomFactors{0, 1, 2, 4, 8};

// A line of text of at most OverlayLength characters in code page 437.
constexpr int OverlayLength = 80;
// A real file name in UTF-8, as the host names it (a window title shows it).
constexpr int TitleLength = 255;

struct HostPicture {
    // The full view is shown instead of the VGA and the text screen.
    bool shown = false;
    // The canvas: width x height pixels, rows top first, each pixel the bytes
    // red, green, blue, alpha (not premultiplied). The memory is the
    // program's; it stays valid and unchanged between two calls of the
    // functions below. Null (and 0 x 0) when there is nothing to show: the
    // view is empty.
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    uint64_t generation = 0;

    Zoom zoom = Zoom::Fit;
    // The canvas point, in canvas pixels, at the middle of the view when
    // zoomed; ignored at Fit.
    double centreX = 0;
    double centreY = 0;

    // The overlay is shown while the machine's clock (ClockMicros) is below
    // `overlayUntil`.
    std::array<char, OverlayLength> overlay{};
    uint8_t overlayLength = 0;
    uint64_t overlayUntil = 0;

    std::array<char, TitleLength> title{};
    uint8_t titleLength = 0;

    // Written by the frontend that presents the view: its size in that
    // frontend's pixels (a window's pixels); 0 until one has been presented.
    int viewWidth = 0;
    int viewHeight = 0;

    uint64_t changes = 0;

    std::string_view Overlay() const { return {overlay.data(), overlayLength}; }
    std::string_view Title() const { return {title.data(), titleLength}; }
};

// What a frontend last drew of the channel, to tell what it must draw again.
// `area` is what it drew on, in its own terms (a window's width and height; a
// terminal's cells and their size in pixels).
struct DrawnView {
    bool valid = false;
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    Zoom zoom = Zoom::Fit;
    double centreX = 0;
    double centreY = 0;
    uint64_t generation = 0;
    bool overlay = false;
    std::array<char, OverlayLength> overlayText{};
    uint8_t overlayLength = 0;
    std::array<int, 4> area{};
};

namespace host_picture {

// ---- Program side ---------------------------------------------------------

// Shows the full view instead of the VGA and text screen, or stops showing it.
void Show(bool shown);
// A new canvas (or none: nullptr); its pixels are new.
void SetCanvas(const uint8_t* pixels, int width, int height);
// The pixels of the canvas changed in place.
void CanvasChanged();
// Zoom and centre; the centre is clamped as ClampCentre does.
void SetView(Zoom zoom, double centreX, double centreY);
// The overlay `text` (code page 437, cut to OverlayLength) until the clock
// reaches `untilMicros`.
void SetOverlay(std::string_view text, uint64_t untilMicros);
void SetTitle(std::string_view utf8Name);
// Back to nothing shown and nothing held.
void Reset();

// ---- Frontend side --------------------------------------------------------

void SetViewSize(int width, int height);

// ---- Layout, the same for the program and every frontend ------------------

// View pixels a canvas pixel is shown as, in a view of the given size (at Fit
// in an unknown view, 1).
double Scale(const HostPicture& picture, int viewWidth, int viewHeight);
// The centre clamped so that, on a side of the canvas larger than the view,
// the view stays within the canvas; on a smaller side, the canvas's middle.
void ClampCentre(const HostPicture& picture, int viewWidth, int viewHeight, double& centreX,
                 double& centreY);
// The size of the canvas shown `scale` view pixels a pixel, whole pixels (at
// least 1 when the canvas has any).
int ScaledSide(int side, double scale);
// Where canvas pixel (0, 0) lies in the view, in view pixels (negative when
// the canvas reaches past the view's top or left edge), for a canvas shown
// `scale` view pixels a pixel.
void TopLeft(const HostPicture& picture, int viewWidth, int viewHeight, double scale, int& x,
             int& y);
// Whether the overlay shows at `nowMicros`.
bool OverlayShown(const HostPicture& picture, uint64_t nowMicros);

// ---- What a frontend drew ---------------------------------------------------

// The view as it is now, drawn on `area`, with the overlay or without.
DrawnView Snapshot(const HostPicture& picture, bool overlay, const std::array<int, 4>& area);
// Everything but the canvas's pixels is as drawn.
bool SameView(const DrawnView& now, const DrawnView& before);

}  // namespace host_picture
}  // namespace platform
