// make_icon: draws KAVELO's application icon, a period monitor showing the
// program's blue text screen with a picture on it, in the 16 colours of the
// VGA's default palette, and writes it as a PNG of the size asked for.
//
//   make_icon SIZE OUT.png
//
// The drawing is laid out on a grid of 64 cells; a cell is one pixel or more
// (four at 256), so that the icon keeps the blocky look of the screen it
// shows. Run at build time; the icon is never committed.
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

constexpr Rgba Colour(uint8_t r, uint8_t g, uint8_t b) {
    return {r, g, b, 255};
}

// The VGA's default text colours.
constexpr Rgba Black = Colour(0, 0, 0);
constexpr Rgba Blue = Colour(0, 0, 170);
constexpr Rgba Green = Colour(0, 170, 0);
constexpr Rgba Cyan = Colour(0, 170, 170);
constexpr Rgba Magenta = Colour(170, 0, 170);
constexpr Rgba LightGrey = Colour(170, 170, 170);
constexpr Rgba DarkGrey = Colour(85, 85, 85);
constexpr Rgba LightBlue = Colour(85, 85, 255);
constexpr Rgba LightGreen = Colour(85, 255, 85);
constexpr Rgba LightCyan = Colour(85, 255, 255);
constexpr Rgba Yellow = Colour(255, 255, 85);
constexpr Rgba White = Colour(255, 255, 255);

constexpr int GridCells = 64;

struct Canvas {
    int size = 0;
    int cell = 1;    // pixels a grid cell
    int origin = 0;  // margin that centres the grid
    std::vector<Rgba> pixels;

    explicit Canvas(int pixelsAcross)
        : size(pixelsAcross),
          cell(std::max(1, pixelsAcross / GridCells)),
          origin((pixelsAcross - std::min(pixelsAcross, GridCells * cell)) / 2),
          pixels(std::size_t(pixelsAcross) * pixelsAcross) {}

    // Grid coordinates to pixels and back; a grid of more cells than pixels
    // is scaled down.
    int ToPixel(int gridPosition) const {
        if (size < GridCells) return gridPosition * size / GridCells;
        return origin + gridPosition * cell;
    }
    int ToCell(int pixel) const {
        if (size < GridCells) return pixel * GridCells / size;
        return (pixel - origin) / cell;
    }

    // Cells [x0, x1) x [y0, y1); `paint(cx, cy, odd)` gives each cell's
    // colour, `odd` alternating cell by cell (pixel by pixel when a cell is
    // less than a pixel) for dithering.
    template <typename Paint>
    void Fill(int x0, int y0, int x1, int y1, Paint paint) {
        for (int py = ToPixel(y0); py < ToPixel(y1); ++py) {
            for (int px = ToPixel(x0); px < ToPixel(x1); ++px) {
                const bool odd = ((px - origin) / cell + (py - origin) / cell) % 2 != 0;
                pixels[std::size_t(py) * size + px] = paint(ToCell(px), ToCell(py), odd);
            }
        }
    }
    void Box(int x0, int y0, int x1, int y1, Rgba colour) {
        Fill(x0, y0, x1, y1, [colour](int, int, bool) { return colour; });
    }
};

// Two colours mixed in a checker, as a 16-colour screen shows a shade between
// them.
Rgba Dither(bool odd, Rgba a, Rgba b) {
    return odd ? b : a;
}

void DrawMonitor(Canvas& c) {
    c.Box(4, 4, 60, 50, DarkGrey);  // the case's shadow edge
    c.Box(4, 4, 59, 49, LightGrey);
    c.Box(8, 8, 56, 45, Black);        // the glass's border
    c.Box(24, 50, 40, 55, DarkGrey);   // the neck
    c.Box(14, 55, 50, 60, LightGrey);  // the foot
    c.Box(14, 59, 50, 60, DarkGrey);
    c.Box(50, 46, 54, 47, LightGreen);  // the power light
}

// The text screen: the menu bar on top, the shaded background, and a box.
void DrawTextScreen(Canvas& c) {
    c.Fill(9, 9, 55, 44, [](int, int, bool odd) { return Dither(odd, Blue, Cyan); });
    c.Box(9, 9, 55, 12, Blue);
    for (const int x : {11, 19, 29}) c.Box(x, 10, x + 6, 11, White);  // menu items
    c.Box(11, 10, 17, 11, Yellow);                                    // the chosen one
    c.Box(9, 42, 55, 44, Blue);
    c.Box(11, 42, 40, 43, LightCyan);  // the credit line
}

// A picture in a framed box: sky, sun, hills.
void DrawPicture(Canvas& c) {
    c.Box(15, 16, 50, 39, White);  // the frame
    c.Box(16, 17, 49, 38, Black);
    c.Fill(17, 18, 48, 37, [](int cx, int cy, bool odd) {
        const int hill = 30 - (cx % 12 < 6 ? cx % 12 : 12 - cx % 12) / 2 - (cx > 30 ? 2 : 0);
        if (cy >= hill + 3) return Green;
        if (cy >= hill) return Dither(odd, Green, LightGreen);
        const int dx = cx - 40, dy = cy - 23;
        if (dx * dx + dy * dy <= 10) return Yellow;
        if (cy < 22) return LightBlue;
        return cy < 26 ? Dither(odd, LightBlue, Magenta) : Magenta;
    });
}

bool WritePng(const Canvas& canvas, const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(canvas.size);
    image.height = png_uint_32(canvas.size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path, 0, canvas.pixels.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int size = argc == 3 ? std::atoi(argv[1]) : 0;
    if (size < 16 || size > 1024) {
        std::fprintf(stderr, "Usage: make_icon SIZE OUT.png (SIZE 16 to 1024)\n");
        return 2;
    }
    Canvas canvas(size);
    DrawMonitor(canvas);
    DrawTextScreen(canvas);
    DrawPicture(canvas);
    if (!WritePng(canvas, argv[2])) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
