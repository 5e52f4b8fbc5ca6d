/*
 * Keeps the full view's channel in TheMachine.hostPicture and works out how a frontend lays it
 * out. The program-side setters write the record and raise `changes` through Changed. SetCanvas,
 * CanvasChanged and Reset also raise `generation`, so a frontend's copies derived from the pixels
 * are dropped only then. Layout is a chain worked out for each axis apart: Scale gives view pixels
 * per canvas pixel, ClampCentre keeps the centre in range for that scale, and TopLeft turns the
 * clamped centre into the canvas's offset. Snapshot and SameView let a frontend record what it
 * drew and skip a redraw.
 */
#include "machine/host_picture.h"

#include <algorithm>
#include <cmath>

#include "machine/machine.h"

namespace platform::host_picture {
namespace {

HostPicture& Channel() {
    return TheMachine.hostPicture;
}

void Changed() {
    ++Channel().changes;
}

// One axis of ClampCentre.
double ClampAxis(double centre, int side, int view, double scale) {
    // With no view size known yet, the centre is only kept on the canvas, 0 to side.
    if (view <= 0) return std::clamp(centre, 0.0, double(side));
    if (side * scale <= view) return side / 2.0;
    // Half the view in canvas pixels bounds the centre: side 1000, view 400 and scale 2 give half
    // 100, so the centre stays within 100..900.
    const double half = view / (2 * scale);
    return std::clamp(centre, half, side - half);
}

// One axis of TopLeft.
int TopLeftAxis(double centre, int side, int view, double scale, bool fit) {
    const int scaled = ScaledSide(side, scale);
    // At Fit, or when the shown side fits, the canvas is centred: view 800 and scaled side 600
    // give 100.
    if (fit || scaled <= view) return (view - scaled) / 2;
    // Puts the centre at the view's middle: view 400, scale 2 and centre 900 give 200 - 1800 =
    // -1600, so the canvas's far edge, 2000 view pixels on, meets the view's edge.
    return static_cast<int>(std::floor(view / 2.0 - centre * scale));
}

}  // namespace

void Show(bool shown) {
    if (Channel().shown == shown) return;
    Channel().shown = shown;
    Changed();
}

void SetCanvas(const uint8_t* pixels, int width, int height) {
    auto& c = Channel();
    // A null pointer or any non-positive size empties all three together, so a reader never sees
    // pixels with a zero size.
    const bool none = pixels == nullptr || width <= 0 || height <= 0;
    c.pixels = none ? nullptr : pixels;
    c.width = none ? 0 : width;
    c.height = none ? 0 : height;
    ++c.generation;
    Changed();
}

void CanvasChanged() {
    ++Channel().generation;
    Changed();
}

void SetView(Zoom zoom, double centreX, double centreY) {
    auto& c = Channel();
    c.zoom = zoom;
    // Clamped against the last size a frontend reported; before one has, only to the canvas.
    ClampCentre(c, c.viewWidth, c.viewHeight, centreX, centreY);
    c.centreX = centreX;
    c.centreY = centreY;
    Changed();
}

void SetOverlay(std::string_view text, uint64_t untilMicros) {
    auto& c = Channel();
    c.overlayLength = static_cast<uint8_t>(std::min<std::size_t>(text.size(), OverlayLength));
    std::copy_n(text.begin(), c.overlayLength, c.overlay.begin());
    c.overlayUntil = untilMicros;
    Changed();
}

void SetTitle(std::string_view utf8Name) {
    auto& c = Channel();
    c.titleLength = static_cast<uint8_t>(std::min<std::size_t>(utf8Name.size(), TitleLength));
    std::copy_n(utf8Name.begin(), c.titleLength, c.title.begin());
    Changed();
}

void Reset() {
    const HostPicture before = Channel();
    auto& c = Channel() = HostPicture{};
    // Counting on from the old values rather than from 0 lets a frontend that compares counters
    // see both a change and new pixels.
    c.generation = before.generation + 1;
    c.changes = before.changes + 1;
    c.viewWidth = before.viewWidth;
    c.viewHeight = before.viewHeight;
}

void SetViewSize(int width, int height) {
    auto& c = Channel();
    c.viewWidth = std::max(width, 0);
    c.viewHeight = std::max(height, 0);
}

double Scale(const HostPicture& picture, int viewWidth, int viewHeight) {
    if (picture.zoom != Zoom::Fit) return ZoomFactors[static_cast<int>(picture.zoom)];
    if (viewWidth <= 0 || viewHeight <= 0 || picture.width <= 0 || picture.height <= 0) return 1;
    // Reduces but never enlarges: canvas 1600 x 900 in view 800 x 600 gives min(1, 0.5, 0.67) =
    // 0.5.
    return std::min({1.0, double(viewWidth) / picture.width, double(viewHeight) / picture.height});
}

void ClampCentre(const HostPicture& picture, int viewWidth, int viewHeight, double& centreX,
                 double& centreY) {
    const double scale = Scale(picture, viewWidth, viewHeight);
    centreX = ClampAxis(centreX, picture.width, viewWidth, scale);
    centreY = ClampAxis(centreY, picture.height, viewHeight, scale);
}

int ScaledSide(int side, double scale) {
    if (side <= 0) return 0;
    // Rounded to whole pixels, but never to nothing: side 3 at scale 0.1 rounds to 0 and gives 1.
    return std::max(1, static_cast<int>(std::lround(side * scale)));
}

void TopLeft(const HostPicture& picture, int viewWidth, int viewHeight, double scale, int& x,
             int& y) {
    const bool fit = picture.zoom == Zoom::Fit;
    double centreX = picture.centreX, centreY = picture.centreY;
    ClampCentre(picture, viewWidth, viewHeight, centreX, centreY);
    x = TopLeftAxis(centreX, picture.width, viewWidth, scale, fit);
    y = TopLeftAxis(centreY, picture.height, viewHeight, scale, fit);
}

bool OverlayShown(const HostPicture& picture, uint64_t nowMicros) {
    return picture.overlayLength > 0 && nowMicros < picture.overlayUntil;
}

DrawnView Snapshot(const HostPicture& picture, bool overlay, const std::array<int, 4>& area) {
    return DrawnView{
        .valid = true,
        .pixels = picture.pixels,
        .width = picture.width,
        .height = picture.height,
        .zoom = picture.zoom,
        .centreX = picture.centreX,
        .centreY = picture.centreY,
        .generation = picture.generation,
        .overlay = overlay,
        .overlayText = picture.overlay,
        .overlayLength = overlay ? picture.overlayLength : uint8_t(0),
        .area = area,
    };
}

bool SameView(const DrawnView& now, const DrawnView& before) {
    // A default DrawnView (valid false) never matches, so the first frame is always drawn.
    // Generation is not compared, so a frontend checks it apart to know whether to fetch the
    // pixels again.
    return before.valid && now.pixels == before.pixels && now.width == before.width &&
           now.height == before.height && now.zoom == before.zoom &&
           now.centreX == before.centreX && now.centreY == before.centreY &&
           now.overlay == before.overlay && now.overlayLength == before.overlayLength &&
           now.overlayText == before.overlayText && now.area == before.area;
}

}  // namespace platform::host_picture
