// The window and its pixels. The picture is scaled into a 4:3 area of the
// window's surface: by nearest neighbour on an axis at or above its native
// size, by area averaging on an axis below it (nearest neighbour would drop
// whole columns there, and letters with them). Only the part of the picture
// that changed since the last frame is scaled and sent, so that a blinking
// cursor costs a few hundred pixels a frame, not the whole window. The full
// view, when shown, takes the whole window instead (window_full_view.cpp).
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/window_internal.h"
#include "machine/host_picture.h"
#include "machine/machine.h"

namespace platform::window {
namespace {

constexpr int SnapPercent = 5;
constexpr int MinimumWidth = 320;
constexpr int MinimumHeight = 240;
// Room left on the desktop for the window's title bar.
constexpr int DecorationRoom = 64;
constexpr std::array<std::array<int, 2>, 3> WindowSizes{{{1280, 960}, {960, 720}, {640, 480}}};
constexpr uint32_t Opaque = 0xFF000000u;
constexpr std::string_view Title = "KAVELO";
constexpr std::string_view CapturedNote = " - Ctrl+F10 releases the mouse";

// A native pixel's share in an area pixel.
struct Tap {
    int source = 0;
    uint32_t weight = 1;
};

// How one axis of the area is drawn from the native axis.
struct Axis {
    bool averaged = false;      // below the native size
    uint32_t total = 1;         // what the weights of an area pixel add up to
    std::vector<int> tapStart;  // per area pixel, and one past: its first tap
    std::vector<Tap> taps;
    std::vector<int> first;  // per native pixel: the first area pixel it shows in
    std::vector<int> past;   // per native pixel: one past the last
};

// How the native image lies on the window's surface.
struct Layout {
    int windowWidth = 0;
    int windowHeight = 0;
    int nativeWidth = 0;
    int nativeHeight = 0;
    Area area;
    Axis columns;
    Axis rows;
};

// A native rectangle, bounds included.
struct Span {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

struct Surface {
    SDL_Window* window = nullptr;
    // The native image as 0xFFRRGGBB, and what the window shows now.
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> drawn;
    int width = 0;
    int height = 0;
    // Where the scaled picture is drawn when the window's surface has
    // another pixel format: it is converted from here.
    SDL_Surface* canvas = nullptr;
    Layout layout;
    bool fullScreen = false;
    bool captured = false;
    std::string title;  // as set
};

Surface TheSurface;

// At or above the native size each area pixel shows the native pixel under
// its centre. Below it, area pixel d covers native pixels d*N/A to
// (d+1)*N/A, and each native pixel weighs as much as it is covered, counted
// in 1/A of a native pixel (so the weights add up to N).
void BuildAxis(int areaSize, int nativeSize, Axis& axis) {
    axis.averaged = areaSize < nativeSize;
    axis.total = axis.averaged ? nativeSize : 1;
    axis.tapStart.resize(areaSize + 1);
    axis.taps.clear();
    axis.first.assign(nativeSize, areaSize);
    axis.past.assign(nativeSize, 0);
    const int64_t a = areaSize, n = nativeSize;
    for (int d = 0; d < areaSize; ++d) {
        axis.tapStart[d] = static_cast<int>(axis.taps.size());
        if (!axis.averaged) {
            axis.taps.push_back({static_cast<int>((2 * d + 1) * n / (2 * a)), 1});
        } else {
            const int64_t from = d * n, to = (d + 1) * n;
            for (int64_t s = from / a; s * a < to; ++s) {
                const auto weight = std::min(to, (s + 1) * a) - std::max(from, s * a);
                if (weight > 0)
                    axis.taps.push_back({static_cast<int>(s), static_cast<uint32_t>(weight)});
            }
        }
        for (auto t = axis.taps.begin() + axis.tapStart[d]; t != axis.taps.end(); ++t) {
            axis.first[t->source] = std::min(axis.first[t->source], d);
            axis.past[t->source] = std::max(axis.past[t->source], d + 1);
        }
    }
    axis.tapStart[areaSize] = static_cast<int>(axis.taps.size());
}

bool LayoutFits(const SDL_Surface* target) {
    const auto& l = TheSurface.layout;
    return l.windowWidth == target->w && l.windowHeight == target->h &&
           l.nativeWidth == TheSurface.width && l.nativeHeight == TheSurface.height;
}

void BuildLayout(const SDL_Surface* target) {
    auto& s = TheSurface;
    auto& l = s.layout;
    l.windowWidth = target->w;
    l.windowHeight = target->h;
    l.nativeWidth = s.width;
    l.nativeHeight = s.height;
    l.area = PictureArea(l.windowWidth, l.windowHeight, s.width, s.height);
    BuildAxis(l.area.width, s.width, l.columns);
    BuildAxis(l.area.height, s.height, l.rows);
}

// The smallest native rectangle that holds every changed pixel.
Span ChangedSpan() {
    const auto& s = TheSurface;
    Span span{s.width, s.height, -1, -1};
    for (int y = 0; y < s.height; ++y) {
        const uint32_t* now = s.pixels.data() + y * s.width;
        const uint32_t* before = s.drawn.data() + y * s.width;
        if (std::memcmp(now, before, s.width * sizeof(uint32_t)) == 0) continue;
        int left = 0, right = s.width - 1;
        while (now[left] == before[left]) ++left;
        while (now[right] == before[right]) --right;
        span = {std::min(span.left, left), std::min(span.top, y), std::max(span.right, right), y};
    }
    return span;
}

// Area pixel (x, y) where an axis is averaged: the weighted mean of the
// native pixels it covers.
uint32_t Averaged(int x, int y) {
    const auto& s = TheSurface;
    const auto& columns = s.layout.columns;
    const auto& rows = s.layout.rows;
    uint32_t red = 0, green = 0, blue = 0;
    for (int ty = rows.tapStart[y]; ty < rows.tapStart[y + 1]; ++ty) {
        const Tap& row = rows.taps[ty];
        const uint32_t* line = s.pixels.data() + row.source * s.width;
        for (int tx = columns.tapStart[x]; tx < columns.tapStart[x + 1]; ++tx) {
            const Tap& column = columns.taps[tx];
            const uint32_t weight = row.weight * column.weight;
            const uint32_t pixel = line[column.source];
            red += (pixel >> 16 & 0xFF) * weight;
            green += (pixel >> 8 & 0xFF) * weight;
            blue += (pixel & 0xFF) * weight;
        }
    }
    const uint32_t total = rows.total * columns.total;
    const uint32_t half = total / 2;
    return Opaque | (red + half) / total << 16 | (green + half) / total << 8 |
           (blue + half) / total;
}

// Scales the native span into `target`; returns the window rectangle drawn.
SDL_Rect ScaleSpan(const Span& span, SDL_Surface* target) {
    const auto& s = TheSurface;
    const auto& l = s.layout;
    const int left = l.columns.first[span.left], right = l.columns.past[span.right];
    const int top = l.rows.first[span.top], bottom = l.rows.past[span.bottom];
    const bool nearest = !l.columns.averaged && !l.rows.averaged;
    for (int y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) +
                                                (l.area.y + y) * target->pitch) +
                    l.area.x;
        const int source = l.rows.taps[l.rows.tapStart[y]].source;
        if (!l.rows.averaged && y > top && source == l.rows.taps[l.rows.tapStart[y - 1]].source) {
            std::memcpy(row + left, reinterpret_cast<uint8_t*>(row) - target->pitch + left * 4,
                        (right - left) * sizeof(uint32_t));
            continue;
        }
        if (!nearest) {
            for (int x = left; x < right; ++x) row[x] = Averaged(x, y);
            continue;
        }
        const uint32_t* line = s.pixels.data() + source * s.width;
        for (int x = left; x < right; ++x) row[x] = line[l.columns.taps[x].source];
    }
    return {l.area.x + left, l.area.y + top, right - left, bottom - top};
}

// The surface the picture is scaled into: the window's own when it holds
// 0xAARRGGBB pixels, otherwise a canvas of that format of the same size.
SDL_Surface* ScaleTarget(SDL_Surface* window) {
    const uint32_t format = window->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) return window;
    auto& canvas = TheSurface.canvas;
    if (canvas != nullptr && (canvas->w != window->w || canvas->h != window->h)) {
        SDL_FreeSurface(canvas);
        canvas = nullptr;
    }
    if (canvas == nullptr) {
        canvas =
            SDL_CreateRGBSurfaceWithFormat(0, window->w, window->h, 32, SDL_PIXELFORMAT_ARGB8888);
    }
    return canvas;
}

bool Draw(SDL_Surface* window, bool everything) {
    auto& s = TheSurface;
    SDL_Surface* target = ScaleTarget(window);
    if (target == nullptr || s.width == 0) return false;
    const bool whole = everything || !LayoutFits(window) || s.drawn.size() != s.pixels.size();
    if (whole) BuildLayout(window);
    const Span span = whole ? Span{0, 0, s.width - 1, s.height - 1} : ChangedSpan();
    if (span.right < span.left) return false;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_Rect rect = ScaleSpan(span, target);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (whole) rect = {0, 0, window->w, window->h};
    if (target != window) SDL_BlitSurface(target, &rect, window, &rect);
    SDL_UpdateWindowSurfaceRects(s.window, &rect, 1);
    s.drawn = s.pixels;
    return true;
}

// The largest of the usual sizes that fits on the desktop.
void DefaultWindowSize(int& width, int& height) {
    SDL_Rect desktop{0, 0, 0, 0};
    const bool known = SDL_GetDisplayUsableBounds(0, &desktop) == 0;
    for (const auto& size : WindowSizes) {
        width = size[0];
        height = size[1];
        if (known && width <= desktop.w && height + DecorationRoom <= desktop.h) return;
    }
}

// The side of the area snapped to a whole multiple of the native side, when
// one is near enough and still fits the window.
int Snap(int side, int native, int limit) {
    const int multiple = (side + native / 2) / native * native;
    if (multiple < native || multiple > limit) return side;
    return std::abs(multiple - side) * 100 <= side * SnapPercent ? multiple : side;
}

}  // namespace

Area PictureArea(int windowWidth, int windowHeight, int nativeWidth, int nativeHeight) {
    Area area;
    if (windowWidth <= 0 || windowHeight <= 0 || nativeWidth <= 0 || nativeHeight <= 0) return area;
    int width = windowWidth;
    int height = windowWidth * 3 / 4;
    if (height > windowHeight) {
        height = windowHeight;
        width = windowHeight * 4 / 3;
    }
    area.width = Snap(width, nativeWidth, windowWidth);
    area.height = Snap(height, nativeHeight, windowHeight);
    area.x = (windowWidth - area.width) / 2;
    area.y = (windowHeight - area.height) / 2;
    return area;
}

bool OpenScreen(std::string& error) {
    auto& s = TheSurface;
    s = Surface{};
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // On X11 the surface goes straight to the server, changed rectangles
    // only; through OpenGL every frame would be redrawn whole.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    int width = 0, height = 0;
    DefaultWindowSize(width, height);
    s.title = Title;
    s.window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, SDL_WINDOW_RESIZABLE);
    if (s.window == nullptr) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(s.window, MinimumWidth, MinimumHeight);
    WatchWindow(s.window);
    return true;
}

void CloseScreen() {
    auto& s = TheSurface;
    if (s.canvas != nullptr) SDL_FreeSurface(s.canvas);
    if (s.window != nullptr) SDL_DestroyWindow(s.window);
    s = Surface{};
}

bool ShowImage(const RgbImage& image, bool everything) {
    auto& s = TheSurface;
    if (s.window == nullptr || WindowGone()) return false;
    SDL_Surface* window = SDL_GetWindowSurface(s.window);
    if (window == nullptr) return false;
    s.width = image.width;
    s.height = image.height;
    s.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    const uint8_t* from = image.pixels.data();
    for (uint32_t& pixel : s.pixels) {
        pixel = Opaque | uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
        from += 3;
    }
    return Draw(window, everything);
}

void ToggleFullScreen() {
    auto& s = TheSurface;
    if (s.window == nullptr || WindowGone()) return;
    s.fullScreen = !s.fullScreen;
    SDL_SetWindowFullscreen(s.window, s.fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    RequestRepaint();
}

void ShowCaptureInTitle(bool captured) {
    TheSurface.captured = captured;
    UpdateTitle();
}

void UpdateTitle() {
    auto& s = TheSurface;
    if (s.window == nullptr || WindowGone()) return;
    std::string title(Title);
    const HostPicture& view = TheMachine.hostPicture;
    if (view.shown && view.titleLength > 0) title += " - " + std::string(view.Title());
    if (s.captured) title += CapturedNote;
    if (title == s.title) return;
    s.title = title;
    SDL_SetWindowTitle(s.window, title.c_str());
}

// Through the server's shared memory where it offers it, else SDL's surface.
bool ShowFullView(bool everything) {
    auto& s = TheSurface;
    if (everything) ForgetFullView();
    if (s.window == nullptr || WindowGone()) return false;
    SDL_Surface* window = SDL_GetWindowSurface(s.window);
    if (window == nullptr) return false;
    host_picture::SetViewSize(window->w, window->h);
    UpdateTitle();
    // The VGA's picture is drawn whole when it comes back.
    s.drawn.clear();
    int slot = 0;
    SDL_Surface* shared = SharedFrame(window->w, window->h, slot);
    SDL_Surface* target = shared != nullptr ? shared : ScaleTarget(window);
    if (target == nullptr) return false;
    if (shared == nullptr) slot = FullViewSlots - 1;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    const SDL_Rect rect = DrawFullView(target, slot, ClockMicros());
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (rect.w <= 0 || rect.h <= 0) return false;
    if (shared != nullptr) {
        PutSharedFrame(rect);
        return true;
    }
    SDL_Rect sent = rect;
    if (target != window) SDL_BlitSurface(target, &sent, window, &sent);
    SDL_UpdateWindowSurfaceRects(s.window, &rect, 1);
    return true;
}

void WindowSize(int& width, int& height) {
    width = height = 0;
    if (TheSurface.window != nullptr && !WindowGone())
        SDL_GetWindowSizeInPixels(TheSurface.window, &width, &height);
}

// The full view uses the whole window, and mouse motion crosses it.
Area ShownArea() {
    const HostPicture& view = TheMachine.hostPicture;
    if (view.shown) return {0, 0, view.viewWidth, view.viewHeight};
    return TheSurface.layout.area;
}

}  // namespace platform::window
