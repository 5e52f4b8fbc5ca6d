// The full view in the window: the host picture channel's canvas over the
// whole window, on dark grey, transparency over a checkerboard, and the
// overlay as a bar along the bottom in the machine's 8x16 font.
//
// A reduced canvas is averaged by area on the processor (each window pixel the
// mean of the canvas pixels it covers, so no row or column is lost however
// large the reduction) once per canvas generation and size, and kept; a zoom
// shows each canvas pixel as a square of whole window pixels. When only the
// canvas changed (an animation's next frame), only the picture's rectangle is
// drawn and sent.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "frontends/window_internal.h"
#include "machine/display.h"
#include "machine/host_picture.h"
#include "machine/machine.h"

namespace platform::window {
namespace {

constexpr uint32_t Background = 0xFF282828u;
constexpr std::array<uint32_t, 2> CheckerColours{0xFF9C9C9Cu, 0xFF646464u};
constexpr int CheckerShift = 3;  // squares of 8 window pixels
// The bar: white on blue, as the program's own menu row.
constexpr uint32_t BarColour = 0xFF0000AAu;
constexpr uint32_t BarText = 0xFFFFFFFFu;
constexpr int GlyphWidth = 8;
constexpr int GlyphHeight = 16;
constexpr int BarPadding = 4;
// Glyphs are drawn two window pixels a font pixel from this window height up.
constexpr int DoubleGlyphHeight = 720;

// One axis of the area averaging: for each window pixel, its canvas pixels
// and how much of each it covers (the weights add up to 1).
struct Taps {
    std::vector<int> start;  // per window pixel, and one past: its first tap
    std::vector<int> source;
    std::vector<float> weight;
};

// The canvas reduced for a view, in premultiplied 0xAARRGGBB.
struct Reduced {
    uint64_t generation = 0;
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    Taps columns;
    Taps rows;
    // One canvas row reduced across, as premultiplied red, green, blue, alpha.
    std::vector<float> row;
    std::vector<float> sum;
};

// Where the canvas lies in the window.
struct Placement {
    double scale = 1;
    int x = 0;  // window position of the canvas's top left
    int y = 0;
    int width = 0;  // the canvas scaled
    int height = 0;
};

Reduced TheReduced;
// What each image that takes turns holds, and what the window shows.
std::array<DrawnView, FullViewSlots> TheDrawn;
DrawnView TheShown;

void BuildTaps(int windowSide, int canvasSide, Taps& taps) {
    taps.start.assign(windowSide + 1, 0);
    taps.source.clear();
    taps.weight.clear();
    const double step = double(canvasSide) / windowSide;
    for (int d = 0; d < windowSide; ++d) {
        taps.start[d] = static_cast<int>(taps.source.size());
        const double from = d * step, to = std::min<double>((d + 1) * step, canvasSide);
        for (int s = static_cast<int>(from); s < to; ++s) {
            const double covered = std::min<double>(to, s + 1) - std::max<double>(from, s);
            if (covered <= 0) continue;
            taps.source.push_back(s);
            taps.weight.push_back(static_cast<float>(covered / (to - from)));
        }
    }
    taps.start[windowSide] = static_cast<int>(taps.source.size());
}

// Canvas row `y` averaged across into TheReduced.row, premultiplied.
void ReduceRow(const HostPicture& picture, int y) {
    auto& r = TheReduced;
    const uint8_t* line = picture.pixels + std::size_t(y) * picture.width * 4;
    for (int x = 0; x < r.width; ++x) {
        float red = 0, green = 0, blue = 0, alpha = 0;
        for (int t = r.columns.start[x]; t < r.columns.start[x + 1]; ++t) {
            const uint8_t* p = line + std::size_t(r.columns.source[t]) * 4;
            const float a = p[3] * r.columns.weight[t];
            red += p[0] * a;
            green += p[1] * a;
            blue += p[2] * a;
            alpha += a;
        }
        float* out = &r.row[std::size_t(x) * 4];
        out[0] = red / 255;
        out[1] = green / 255;
        out[2] = blue / 255;
        out[3] = alpha;
    }
}

uint32_t Channel(float value, int shift) {
    return static_cast<uint32_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)) << shift;
}

void Reduce(const HostPicture& picture, int width, int height) {
    auto& r = TheReduced;
    if (r.generation == picture.generation && r.width == width && r.height == height) return;
    r.generation = picture.generation;
    r.width = width;
    r.height = height;
    BuildTaps(width, picture.width, r.columns);
    BuildTaps(height, picture.height, r.rows);
    r.pixels.resize(std::size_t(width) * height);
    r.row.resize(std::size_t(width) * 4);
    r.sum.resize(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        std::fill(r.sum.begin(), r.sum.end(), 0.0f);
        for (int t = r.rows.start[y]; t < r.rows.start[y + 1]; ++t) {
            ReduceRow(picture, r.rows.source[t]);
            const float weight = r.rows.weight[t];
            for (std::size_t i = 0; i < r.sum.size(); ++i) r.sum[i] += r.row[i] * weight;
        }
        uint32_t* out = &r.pixels[std::size_t(y) * width];
        for (int x = 0; x < width; ++x) {
            const float* p = &r.sum[std::size_t(x) * 4];
            out[x] = Channel(p[3], 24) | Channel(p[0], 16) | Channel(p[1], 8) | Channel(p[2], 0);
        }
    }
}

uint32_t Checker(int x, int y) {
    return CheckerColours[((x >> CheckerShift) + (y >> CheckerShift)) & 1];
}

// A premultiplied pixel over the checkerboard.
uint32_t OverChecker(uint32_t pixel, int x, int y) {
    const uint32_t alpha = pixel >> 24;
    if (alpha == 255) return pixel;
    const uint32_t under = Checker(x, y), rest = 255 - alpha;
    auto mix = [&](int shift) {
        return std::min<uint32_t>(
                   255, ((pixel >> shift) & 0xFF) + (((under >> shift) & 0xFF) * rest + 127) / 255)
               << shift;
    };
    return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

// A canvas pixel (red, green, blue, alpha bytes) over the checkerboard.
uint32_t CanvasOverChecker(const uint8_t* p, int x, int y) {
    const uint32_t alpha = p[3];
    if (alpha == 255) return 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    const uint32_t under = Checker(x, y), rest = 255 - alpha;
    auto mix = [&](uint8_t value, int shift) {
        return ((value * alpha + ((under >> shift) & 0xFF) * rest + 127) / 255) << shift;
    };
    return 0xFF000000u | mix(p[0], 16) | mix(p[1], 8) | mix(p[2], 0);
}

uint32_t* Row(SDL_Surface* target, int y) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + y * target->pitch);
}

Placement Place(const HostPicture& picture, int width, int height) {
    Placement place;
    place.scale = host_picture::Scale(picture, width, height);
    place.width = host_picture::ScaledSide(picture.width, place.scale);
    place.height = host_picture::ScaledSide(picture.height, place.scale);
    host_picture::TopLeft(picture, width, height, place.scale, place.x, place.y);
    return place;
}

// The part of the window the canvas covers.
SDL_Rect Visible(const Placement& place, int width, int height) {
    const int left = std::max(place.x, 0), top = std::max(place.y, 0);
    const int right = std::min(place.x + place.width, width);
    const int bottom = std::min(place.y + place.height, height);
    if (right <= left || bottom <= top) return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

// A canvas pixel, its bytes red, green, blue, alpha read as one little-endian
// word, at window position (x, y).
inline uint32_t CanvasPixel(const uint8_t* p, int x, int y) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if ((v >> 24) != 255) return CanvasOverChecker(p, x, y);
    return 0xFF000000u | (v & 0xFF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
}

// A row of the canvas at a whole factor: each canvas pixel a run of `factor`
// window pixels, so the division is once a run, not once a pixel.
void DrawCanvasRow(const uint8_t* line, int factor, int from, int to, int left, int y,
                   uint32_t* out) {
    int scaled = from - left;
    if (factor == 1) {
        // An opaque row, the usual one, in a loop the compiler vectorizes; a
        // row with any transparency again, over the checkerboard.
        const uint8_t* p = line + std::size_t(scaled) * 4;
        uint32_t alphas = 0xFF000000u;
        for (int x = from; x < to; ++x) {
            uint32_t v;
            std::memcpy(&v, p + std::size_t(x - from) * 4, sizeof v);
            alphas &= v;
            out[x] = 0xFF000000u | (v & 0xFF00u) | (v & 0xFFu) << 16 | (v >> 16 & 0xFFu);
        }
        if (alphas == 0xFF000000u) return;
        for (int x = from; x < to; ++x, p += 4) out[x] = CanvasPixel(p, x, y);
        return;
    }
    for (int x = from; x < to;) {
        const uint8_t* p = line + std::size_t(scaled / factor) * 4;
        const int run = std::min(factor - scaled % factor, to - x);
        for (const int end = x + run; x < end; ++x) out[x] = CanvasPixel(p, x, y);
        scaled += run;
    }
}

void DrawCanvas(const HostPicture& picture, const Placement& place, const SDL_Rect& visible,
                SDL_Surface* target) {
    const bool reduced = place.scale < 1;
    if (reduced) Reduce(picture, place.width, place.height);
    const int factor = reduced ? 1 : static_cast<int>(place.scale);
    for (int y = visible.y; y < visible.y + visible.h; ++y) {
        uint32_t* out = Row(target, y);
        const int v = y - place.y;
        if (reduced) {
            const uint32_t* in = &TheReduced.pixels[std::size_t(v) * place.width];
            for (int x = visible.x; x < visible.x + visible.w; ++x)
                out[x] = OverChecker(in[x - place.x], x, y);
            continue;
        }
        const uint8_t* line = picture.pixels + std::size_t(v / factor) * picture.width * 4;
        DrawCanvasRow(line, factor, visible.x, visible.x + visible.w, place.x, y, out);
    }
}

int GlyphScale(int height) {
    return height >= DoubleGlyphHeight ? 2 : 1;
}

SDL_Rect BarArea(int width, int height) {
    const int bar = GlyphHeight * GlyphScale(height) + 2 * BarPadding;
    return {0, std::max(height - bar, 0), width, std::min(bar, height)};
}

void DrawGlyph(SDL_Surface* target, uint8_t character, int left, int top, int scale) {
    const uint8_t* glyph = &Font8x16[character * GlyphHeight];
    for (int line = 0; line < GlyphHeight * scale; ++line) {
        if (top + line >= target->h) return;
        uint32_t* out = Row(target, top + line) + left;
        const uint8_t bits = glyph[line / scale];
        for (int x = 0; x < GlyphWidth * scale && left + x < target->w; ++x) {
            if ((bits & (0x80 >> (x / scale))) != 0) out[x] = BarText;
        }
    }
}

void DrawBar(const HostPicture& picture, SDL_Surface* target) {
    const SDL_Rect bar = BarArea(target->w, target->h);
    for (int y = bar.y; y < bar.y + bar.h; ++y) std::fill_n(Row(target, y), bar.w, BarColour);
    const int scale = GlyphScale(target->h);
    int left = BarPadding * scale;
    for (const char c : picture.Overlay()) {
        if (left + GlyphWidth * scale > target->w) break;
        DrawGlyph(target, static_cast<uint8_t>(c), left, bar.y + BarPadding, scale);
        left += GlyphWidth * scale;
    }
}

DrawnView Snapshot(const HostPicture& picture, bool overlay, int width, int height) {
    return host_picture::Snapshot(picture, overlay, {width, height, 0, 0});
}

SDL_Rect Union(const SDL_Rect& a, const SDL_Rect& b) {
    if (a.w <= 0 || a.h <= 0) return b;
    if (b.w <= 0 || b.h <= 0) return a;
    SDL_Rect out;
    SDL_UnionRect(&a, &b, &out);
    return out;
}

}  // namespace

bool FullViewChanged(uint64_t nowMicros, int width, int height) {
    const HostPicture& picture = TheMachine.hostPicture;
    const bool overlay = host_picture::OverlayShown(picture, nowMicros);
    const DrawnView now = Snapshot(picture, overlay, width, height);
    return !host_picture::SameView(now, TheShown) || now.generation != TheShown.generation;
}

uint64_t FullViewNextChange(uint64_t nowMicros) {
    const HostPicture& picture = TheMachine.hostPicture;
    return host_picture::OverlayShown(picture, nowMicros) ? picture.overlayUntil : UINT64_MAX;
}

SDL_Rect DrawFullView(SDL_Surface* target, int slot, uint64_t nowMicros) {
    const HostPicture& picture = TheMachine.hostPicture;
    const bool overlay = host_picture::OverlayShown(picture, nowMicros);
    const DrawnView now = Snapshot(picture, overlay, target->w, target->h);
    DrawnView& before = TheDrawn[slot];
    const SDL_Rect whole{0, 0, target->w, target->h};
    TheShown = now;
    // The image may hold what is to be shown while the window shows another.
    if (host_picture::SameView(now, before) && now.generation == before.generation) return whole;
    const bool pixelsOnly = host_picture::SameView(now, before);
    before = now;
    if (!pixelsOnly) {
        for (int y = 0; y < target->h; ++y) std::fill_n(Row(target, y), target->w, Background);
    }
    SDL_Rect visible{0, 0, 0, 0};
    if (picture.pixels != nullptr) {
        const Placement place = Place(picture, target->w, target->h);
        visible = Visible(place, target->w, target->h);
        if (visible.w > 0) DrawCanvas(picture, place, visible, target);
    }
    const SDL_Rect bar = BarArea(target->w, target->h);
    // Over a new frame the bar is drawn again only where the frame reached it.
    const bool barDrawn = overlay && (!pixelsOnly || SDL_HasIntersection(&visible, &bar));
    if (barDrawn) DrawBar(picture, target);
    if (!pixelsOnly) return whole;
    return barDrawn ? Union(visible, bar) : visible;
}

void ForgetFullView() {
    TheDrawn = {};
    TheShown = DrawnView{};
}

}  // namespace platform::window
